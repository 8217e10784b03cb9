import { toolCatalog } from './catalog';
import { guides } from './tables';

export interface BrandIconInfo {
  path: string;
  source: string;
  collection: string;
  license: string;
  adaptation?: string;
}

// Every picture is the project's own badge (scripts/brand-badges.mjs): the tool's short name on its colour.
// No maker's artwork is shipped, so there is no source address to credit.
const ownBadge = {
  source: '',
  collection: 'Vantora badge',
  license: 'Local wordmark layout; project name belongs to its owner',
};

// One picture per catalogue tool and per installation guide.
export const brandIcons: Record<string, BrandIconInfo> = Object.fromEntries(
  [...toolCatalog.map((tool) => tool.id), ...guides.map((guide) => guide.id)].map((id) => [
    id,
    { path: `/brand/tools/${id}.svg`, ...ownBadge },
  ]),
);
