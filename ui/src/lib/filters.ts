import { allCategories } from './tables';
import { trLower } from './text';
import type { Detection, Guide, StatusFilter, Tool, UpdateRecord, ViewId } from './types';

export interface FilterState {
  currentView: ViewId;
  searchText: string;
  activeCategory: string;
  statusFilter: StatusFilter;
}

interface Filterable {
  name: string;
  description: string;
  group: string;
}

// "Installed" everywhere in the interface means exactly this; an "unknown" scan result is not installed.
export function installedDetection(detections: Detection[], toolId: string): Detection | undefined {
  return detections.find((d) => d.toolId === toolId && d.status === 'installed');
}

export function matchesFilters(
  item: Filterable,
  tagText: string,
  filters: Pick<FilterState, 'searchText' | 'activeCategory'>,
): boolean {
  const haystack = trLower(`${item.name} ${item.description} ${tagText}`);
  if (!haystack.includes(trLower(filters.searchText))) return false;
  const category = filters.activeCategory;
  if (category === allCategories || category === item.group) return true;
  const words = tagText.split(' ');
  if (category === 'Yapay zekâ') return words.includes('ai');
  if (category === 'CLI') return words.includes('cli');
  if (category === 'IDE') return words.includes('ide');
  return false;
}

export function matchesStatusFilter(
  tool: Pick<Tool, 'id'>,
  statusFilter: StatusFilter,
  detections: Detection[],
  availableUpdates: UpdateRecord[],
): boolean {
  switch (statusFilter) {
    case 'all':
      return true;
    case 'installed':
      return installedDetection(detections, tool.id) !== undefined;
    case 'updates':
      return availableUpdates.some((u) => u.toolId === tool.id);
    case 'not-detected':
      return detections.some((d) => d.toolId === tool.id && d.status === 'not_detected');
  }
}

export function visibleTools(
  catalog: Tool[],
  overviewIds: string[],
  filters: FilterState,
  detections: Detection[],
  availableUpdates: UpdateRecord[],
): Tool[] {
  const unfilteredOverview =
    filters.currentView === 'overview' &&
    filters.searchText === '' &&
    filters.activeCategory === allCategories &&
    filters.statusFilter === 'all';
  const base = unfilteredOverview
    ? overviewIds.flatMap((id) => catalog.filter((t) => t.id === id).slice(0, 1))
    : catalog;
  return base.filter(
    (tool) =>
      matchesFilters(tool, tool.tags.join(' '), filters) &&
      matchesStatusFilter(tool, filters.statusFilter, detections, availableUpdates),
  );
}

export function visibleGuides(guideList: Guide[], filters: FilterState): Guide[] {
  if (filters.statusFilter !== 'all') return [];
  return guideList.filter((guide) => matchesFilters(guide, '', filters));
}
