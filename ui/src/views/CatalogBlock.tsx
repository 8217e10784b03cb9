import { ChevronDown, Plus, Search, X } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { toolCatalog } from '../lib/catalog';
import { allCategories, categoryTabs } from '../lib/tables';
import type { StatusFilter } from '../lib/types';
import { DiscoverCard, GuideCard, ToolCard } from './ToolCards';
import './catalog.css';

const statusOptions: { value: StatusFilter; label: string }[] = [
  { value: 'all', label: 'Tümü' },
  { value: 'installed', label: 'Kurulu' },
  { value: 'not-detected', label: 'Algılanmayan' },
  { value: 'updates', label: 'Güncelleme var' },
];

export const selectVisibleToast = 'Görünen araçlar seçim listene eklendi.';

// The toolbar, counts and card grid shared by the overview and the catalogue page.
export function CatalogBlock({ overview = false }: { overview?: boolean }) {
  const app = useApp();
  const { visibleTools, visibleGuides, searchText, activeCategory, statusFilter } = app;
  const filtered = searchText !== '' || activeCategory !== allCategories || statusFilter !== 'all';
  const selectable = visibleTools.filter((tool) => !app.installedDetection(tool.id));

  const clearFilters = () => {
    app.setSearchText('');
    app.setActiveCategory(allCategories);
    app.setStatusFilter('all');
  };

  const selectVisible = () => {
    app.setSelectedToolIds((ids) => [...ids, ...selectable.map((t) => t.id).filter((id) => !ids.includes(id))]);
    app.showToast(selectVisibleToast);
  };

  return (
    <div className="catalog-block">
      <div className="catalog-toolbar">
        <div className="category-tabs" role="group" aria-label="Araç kategorileri">
          {categoryTabs.map(({ label, icon: Icon }) => {
            const active = activeCategory === label;
            return (
              <button
                key={label}
                type="button"
                className={active ? 'category-tab active' : 'category-tab'}
                aria-pressed={active}
                onClick={() => app.setActiveCategory(active ? allCategories : label)}
              >
                <Icon size={15} aria-hidden="true" />
                {label}
              </button>
            );
          })}
        </div>
        <label className="status-select">
          <select
            aria-label="Kurulum durumu"
            value={statusFilter}
            onChange={(event) => app.setStatusFilter(event.target.value as StatusFilter)}
          >
            {statusOptions.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          <ChevronDown size={15} aria-hidden="true" />
        </label>
      </div>

      <div className="batch-line">
        <span className="batch-count">
          {visibleTools.length} araç · {toolCatalog.length} araçlık katalog
        </span>
        <button type="button" className="inline-link" disabled={selectable.length === 0} onClick={selectVisible}>
          <Plus size={13} aria-hidden="true" />
          Görünenleri seç
        </button>
      </div>

      {filtered ? (
        <div className="filter-summary">
          <span className="summary-count">
            {visibleTools.length + visibleGuides.length} sonuç {searchText !== '' ? `· “${searchText}”` : ''}
          </span>
          <button type="button" className="inline-link" onClick={clearFilters}>
            <X size={13} aria-hidden="true" />
            Filtreleri temizle
          </button>
        </div>
      ) : null}

      {visibleTools.length === 0 && visibleGuides.length === 0 ? (
        <div className="catalog-empty">
          <Search size={30} aria-hidden="true" />
          <strong>Aradığın araç bulunamadı.</strong>
          <p>Aramanı değiştir veya başka bir kategori seç.</p>
          <button type="button" className="button secondary" onClick={clearFilters}>
            Filtreleri temizle
          </button>
        </div>
      ) : (
        <div className="tools-grid">
          {visibleGuides.map((guide) => (
            <GuideCard key={guide.id} guide={guide} />
          ))}
          {visibleTools.map((tool) => (
            <ToolCard key={tool.id} tool={tool} />
          ))}
          {overview && searchText === '' ? <DiscoverCard /> : null}
        </div>
      )}
    </div>
  );
}
