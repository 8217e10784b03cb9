import type { Guide, Tool } from './types';

// What open_catalog_link is asked for a link: a tool id, a guide id, or null for the repository page.
export type CatalogLink = { toolId: string | null };

function normalise(address: string): string | undefined {
  try {
    return new URL(address).href;
  } catch {
    return undefined;
  }
}

// The core opens only addresses from its own tables, so a link is routed only when its address is one of them.
export function catalogLinkFor(
  href: string,
  catalog: Tool[],
  guideList: Guide[],
  repositoryUrl: string,
): CatalogLink | undefined {
  const address = normalise(href);
  if (address === undefined) return undefined;
  const tool = catalog.find((t) => normalise(t.licenseUrl) === address);
  if (tool) return { toolId: tool.id };
  const guide = guideList.find((g) => normalise(g.url) === address);
  if (guide) return { toolId: guide.id };
  if (normalise(repositoryUrl) === address) return { toolId: null };
  return undefined;
}
