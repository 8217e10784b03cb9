import { ExternalLink } from 'lucide-react';
import type { PackageLicense } from './licenseData';

export function scopeLabel(scope: PackageLicense['scope']): string | null {
  if (!scope) return null;
  return scope === 'application runtime' ? 'uygulama' : 'geliştirme aracı';
}

export function LicenseList({ entries }: { entries: PackageLicense[] }) {
  return (
    <ul className="license-list">
      {entries.map((entry, index) => {
        const scope = scopeLabel(entry.scope);
        return (
          <li key={`${entry.name}@${entry.version}#${index}`} className="license-row">
            <div className="license-name">
              <strong>{entry.name}</strong>
              <span>{scope ? `${entry.version} · ${scope}` : entry.version}</span>
            </div>
            <code>{entry.license}</code>
            <a href={entry.url} target="_blank" rel="noreferrer" aria-label={`${entry.name} lisans kaynağını aç`}>
              Kaynak
              <ExternalLink size={12} aria-hidden="true" />
            </a>
          </li>
        );
      })}
    </ul>
  );
}
