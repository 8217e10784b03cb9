import { Download } from 'lucide-react';
import { useLayoutEffect, useRef, type ComponentType } from 'react';
import { useApp } from '../app/AppContext';
import type { ViewId } from '../lib/types';
import { Modals } from '../modals/Modals';
import { CatalogView } from '../views/CatalogView';
import { InstallationsView } from '../views/InstallationsView';
import { OverviewView } from '../views/OverviewView';
import { ProfilesView } from '../views/ProfilesView';
import { SettingsView } from '../views/SettingsView';
import { UpdatesView } from '../views/UpdatesView';
import { AppUpdateCard } from './AppUpdateCard';
import { Banners } from './Banners';
import { Footer } from './Footer';
import { RightSidebar } from './RightSidebar';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { Toast } from './Toast';

const views: Record<ViewId, ComponentType> = {
  overview: OverviewView,
  profiles: ProfilesView,
  catalog: CatalogView,
  installations: InstallationsView,
  updates: UpdatesView,
  settings: SettingsView,
};

export function Frame() {
  const app = useApp();
  const View = views[app.currentView];
  const contentRef = useRef<HTMLDivElement>(null);
  // Each view opens at its top, not at the place the previous view was scrolled to.
  useLayoutEffect(() => {
    if (contentRef.current) contentRef.current.scrollTop = 0;
  }, [app.currentView]);
  return (
    <div className="desktop-frame">
      <TitleBar />
      <div className="frame-body">
        <Sidebar />
        <div className="content-area" ref={contentRef}>
          <main className="main-column">
            <Banners />
            <View />
            <Footer />
          </main>
          <RightSidebar />
        </div>
      </div>
      <button type="button" className="button primary floating-selection" onClick={() => app.setSelectionModalOpen(true)}>
        <Download size={17} aria-hidden="true" />
        Seçili Kurulum ({app.selectedToolIds.length})
      </button>
      <AppUpdateCard state={app.appUpdate} blocked={app.snapshot.active} />
      <Toast />
      <Modals />
    </div>
  );
}
