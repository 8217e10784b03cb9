import { describe, expect, it } from 'vitest';
import { findTool, overviewToolIds, toolCatalog } from '../src/lib/catalog';
import { visibleGuides, visibleTools, type FilterState } from '../src/lib/filters';
import { catalogLinkFor } from '../src/lib/linkRouting';
import { categoryTabs, guides, wingetRepositoryUrl } from '../src/lib/tables';

const base: FilterState = { currentView: 'catalog', searchText: '', activeCategory: 'Tümü', statusFilter: 'all' };

// The shipped catalogue against the page's filters: every tab finds its tools and guides.
describe('the shipped catalogue', () => {
  it.each([
    ['Tümü', 66, 2],
    ['Web', 3, 1],
    ['Mobil', 1, 1],
    ['Backend', 12, 0],
    ['Veritabanı', 7, 0],
    ['DevOps', 11, 0],
    ['Yapay zekâ', 11, 0],
    ['IDE', 17, 0],
    ['CLI', 17, 0],
  ])('tab %s shows %i tools and %i guides', (activeCategory, tools, guideCount) => {
    const filters = { ...base, activeCategory };
    expect(visibleTools(toolCatalog, overviewToolIds, filters, [], [])).toHaveLength(tools);
    expect(visibleGuides(guides, filters)).toHaveLength(guideCount);
  });

  it('has a tab for every group and a tool for every overview id', () => {
    const tabs = new Set(categoryTabs.map((t) => t.label));
    expect(toolCatalog.filter((t) => !tabs.has(t.group))).toEqual([]);
    expect(overviewToolIds.filter((id) => !findTool(id))).toEqual([]);
    const overview = visibleTools(toolCatalog, overviewToolIds, { ...base, currentView: 'overview' }, [], []);
    expect(overview.map((t) => t.id)).toEqual(overviewToolIds);
  });

  // Eight JetBrains tools share one licence page; the core is always asked for the first of them.
  it.each([
    ['pycharm', 'pycharm'],
    ['datagrip', 'pycharm'],
    ['rustrover', 'pycharm'],
    ['vscode', 'vscode'],
    ['git', 'git'],
  ])('the licence link of %s asks the core for %s', (id, toolId) => {
    const tool = findTool(id)!;
    expect(catalogLinkFor(tool.licenseUrl, toolCatalog, guides, wingetRepositoryUrl)).toEqual({ toolId });
  });

  it('keeps guide and repository addresses apart from the licence addresses', () => {
    const licences = new Set(toolCatalog.map((t) => new URL(t.licenseUrl).href));
    for (const address of [...guides.map((g) => g.url), wingetRepositoryUrl]) {
      expect(licences.has(new URL(address).href)).toBe(false);
    }
  });
});
