import table from './brandIcons.json';

export interface BrandIconInfo {
  path: string;
  source: string;
  collection: string;
  license: string;
  adaptation?: string;
}

// One picture per catalogue tool and per installation guide, with its origin and licence as the icon-set
// package states them; written together with the pictures by scripts/brand-icons.mjs.
export const brandIcons: Record<string, BrandIconInfo> = table;
