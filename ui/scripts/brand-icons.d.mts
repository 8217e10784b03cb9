export const outDir: string;
export const tablePath: string;
export const badgeCollection: string;
export function badgeSvg(shortName: string, color: string): string;
export function buildBrandIcons(): {
  files: Map<string, string>;
  table: Record<string, { path: string; source: string; collection: string; license: string }>;
};
