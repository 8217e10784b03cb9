import { ShieldCheck } from 'lucide-react';
import { useApp } from '../app/AppContext';

export function Footer() {
  const app = useApp();
  let provider: string;
  if (!app.inShell) provider = 'Gerçek işlemler masaüstü uygulamasında çalışır';
  else if (!app.systemInfo) provider = 'Sağlayıcı kontrol ediliyor';
  else if (app.systemInfo.wingetVersion) provider = `WinGet ${app.systemInfo.wingetVersion}`;
  // The check has ended without a version: saying it is still running would never become true.
  else provider = 'WinGet bulunamadı';
  return (
    <footer className="page-footer">
      <div className="footer-status">
        <ShieldCheck size={15} aria-hidden="true" />
        <span>{app.inShell ? 'Yerel çalışma alanı' : 'Arayüz önizlemesi'}</span>
        <span className="footer-dot" aria-hidden="true">
          •
        </span>
        <span>{provider}</span>
      </div>
      <button type="button" className="footer-about inline-link" onClick={() => app.setAboutOpen(true)}>
        Vantora v{app.appUpdate.version}
      </button>
    </footer>
  );
}
