import { Bell, Search, ShieldCheck } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { AppIcon, BrandLogo } from './BrandLogo';

export function TitleBar() {
  const app = useApp();
  const updateCount = app.availableUpdates.length;
  return (
    <header className="titlebar">
      <a
        className="brand-link"
        href="#"
        onClick={(event) => {
          event.preventDefault();
          app.navigateTo('overview');
        }}
      >
        <span className="brand-full">
          <BrandLogo />
        </span>
        <span className="brand-compact">
          <AppIcon />
        </span>
      </a>
      <div className="titlebar-row">
        <label className="search-field">
          <Search size={17} aria-hidden="true" />
          <input
            ref={app.searchInputRef}
            type="search"
            aria-label="Araç ara"
            placeholder="Araç, teknoloji veya hazır ortam ara..."
            value={app.searchText}
            onChange={(event) => app.searchFromTitleBar(event.target.value)}
          />
          <kbd className="key-hint">Ctrl K</kbd>
        </label>
        <button
          type="button"
          className="bell-button icon-button"
          aria-label={updateCount > 0 ? `Güncellemeler (${updateCount})` : 'Güncellemeler'}
          onClick={() => app.navigateTo('updates')}
        >
          <Bell size={19} aria-hidden="true" />
          {updateCount > 0 ? <span className="accent-dot" data-testid="bell-dot" /> : null}
        </button>
        <span className="workspace-caption">
          <ShieldCheck size={16} aria-hidden="true" />
          Yerel çalışma alanı
        </span>
      </div>
    </header>
  );
}
