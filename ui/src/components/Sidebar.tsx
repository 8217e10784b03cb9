import { ArrowRight, Lightbulb } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { navItems } from '../lib/tables';

export function Sidebar() {
  const app = useApp();
  const updateCount = app.availableUpdates.length;
  let systemName = app.systemInfo ? app.systemInfo.os : 'Sistem kontrol ediliyor';
  if (!app.inShell) systemName = 'Arayüz önizlemesi';
  return (
    <nav className="sidebar" aria-label="Bölümler">
      <ul className="nav-list">
        {navItems.map((item) => {
          const Icon = item.icon;
          const current = item.id === app.currentView;
          return (
            <li key={item.id}>
              <button
                type="button"
                className={current ? 'nav-button current' : 'nav-button'}
                aria-current={current ? 'page' : undefined}
                title={item.label}
                onClick={() => app.navigateTo(item.id)}
              >
                <Icon size={20} aria-hidden="true" />
                <span className="nav-label">{item.label}</span>
                {item.id === 'updates' && updateCount > 0 ? <span className="nav-count">{updateCount}</span> : null}
                {item.id === 'installations' && app.snapshot.active ? (
                  <span className="accent-dot nav-dot" data-testid="installations-dot" />
                ) : null}
              </button>
            </li>
          );
        })}
      </ul>
      <div className="sidebar-note">
        <Lightbulb size={20} aria-hidden="true" />
        <p>
          <strong>Daha üretken</strong>
          <span>bir geliştirici deneyimi</span>
          <span>için buradayız.</span>
        </p>
        <button type="button" className="inline-link" onClick={() => app.setAboutOpen(true)}>
          Kestro Hakkında
          <ArrowRight size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="system-line">
        <span className={app.inShell ? 'status-dot' : 'status-dot preview'} aria-hidden="true" />
        <span className="system-name">{systemName}</span>
        <span className="system-version">v{app.appUpdate.version}</span>
      </div>
    </nav>
  );
}
