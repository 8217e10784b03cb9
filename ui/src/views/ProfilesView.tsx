import {
  ArrowRight,
  Boxes,
  Check,
  ChevronRight,
  CodeXml,
  Cpu,
  Database,
  Globe,
  Plus,
  Search,
  ShieldCheck,
  Smartphone,
  Sparkles,
  Terminal,
  type LucideIcon,
} from 'lucide-react';
import { useState, type CSSProperties } from 'react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { OverviewHero } from '../components/OverviewHero';
import { profileTable, profileTabs } from '../lib/profiles';
import { trLower } from '../lib/text';
import type { Profile } from '../lib/types';
import './profiles.css';

const profileIcons: Record<string, LucideIcon> = {
  ai: Sparkles,
  'local-ai': Cpu,
  web: Globe,
  devops: Boxes,
  mobile: Smartphone,
  cli: Terminal,
  data: Database,
};

export function profileIcon(key: string): LucideIcon {
  return Object.hasOwn(profileIcons, key) ? profileIcons[key] : CodeXml;
}

const allProfiles = profileTabs[0];

export function shownProfiles(tab: string, search: string): Profile[] {
  const needle = trLower(search);
  return profileTable.filter(
    (profile) =>
      (tab === allProfiles || profile.group === tab) &&
      trLower([profile.name, profile.description, ...profile.highlights].join(' ')).includes(needle),
  );
}

function ProfileCard({ profile }: { profile: Profile }) {
  const app = useApp();
  const n = profile.toolIds.length;
  const missing = profile.toolIds.filter((id) => !app.installedDetection(id));
  const k = n - missing.length;
  const allChosen = missing.length > 0 && missing.every((id) => app.selectedToolIds.includes(id));
  const Icon = profileIcon(profile.icon);
  const inspect = () => app.setCustomizingProfile(profile);
  const accent = { '--profile-accent': profile.color } as CSSProperties;

  return (
    <article
      className={profile.featured ? 'profile-card environment-card featured-environment' : 'profile-card environment-card'}
      style={accent}
      data-profile={profile.id}
    >
      <div className="profile-top">
        <span className="profile-icon">
          <Icon size={21} aria-hidden="true" />
        </span>
        <span className="profile-group">{profile.group}</span>
        {profile.featured ? (
          <span className="featured-badge">
            <Sparkles size={12} aria-hidden="true" />
            ÖNE ÇIKAN
          </span>
        ) : null}
      </div>
      <h2>{profile.name}</h2>
      <p className="profile-description">{profile.description}</p>
      <ul className="profile-highlights">
        {profile.highlights.map((text) => (
          <li key={text}>{text}</li>
        ))}
      </ul>
      <button type="button" className="profile-preview" aria-label={`${profile.name} araçlarını incele`} onClick={inspect}>
        <span className="preview-icons">
          {profile.toolIds.slice(0, 4).map((id) => (
            <BrandIcon key={id} id={id} small />
          ))}
          {n > 4 ? <span className="preview-more">+{n - 4}</span> : null}
        </span>
        <span className="preview-count">
          {n} araç
          <ChevronRight size={15} aria-hidden="true" />
        </span>
      </button>
      <div className="profile-readiness">
        <span>{k > 0 ? `${k}/${n} araç kurulu` : 'Yeni bir başlangıca hazır'}</span>
        <span>{k === n ? 'Tamamı hazır' : `${missing.length} araç kurulacak`}</span>
      </div>
      <div className="readiness-bar" aria-hidden="true">
        <span style={{ width: `${(k / n) * 100}%` }} />
      </div>
      <div className="profile-actions">
        <button type="button" className="button secondary" onClick={inspect}>
          Özelleştir
          <ArrowRight size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className={allChosen ? 'button secondary profile-add' : 'button primary profile-add'}
          disabled={missing.length === 0}
          onClick={() => app.addToSelection(missing, profile.name)}
        >
          {missing.length === 0 || allChosen ? <Check size={15} aria-hidden="true" /> : <Plus size={15} aria-hidden="true" />}
          {missing.length > 0 ? 'Seçime ekle' : 'Ortam hazır'}
        </button>
      </div>
    </article>
  );
}

export function ProfilesView() {
  // The tab and search belong to this page and are forgotten when it is left.
  const [tab, setTab] = useState(allProfiles);
  const [search, setSearch] = useState('');
  const shown = shownProfiles(tab, search);

  return (
    <section className="view profiles-view">
      <OverviewHero />
      <div className="profiles-toolbar">
        <div className="category-tabs profile-tabs" role="group" aria-label="Ortam kategorileri">
          {profileTabs.map((label) => (
            <button
              key={label}
              type="button"
              className={tab === label ? 'profile-tab active' : 'profile-tab'}
              aria-pressed={tab === label}
              onClick={() => setTab(label)}
            >
              {label}
            </button>
          ))}
        </div>
        <label className="profile-search">
          <Search size={15} aria-hidden="true" />
          <input
            type="search"
            aria-label="Hazır ortam ara"
            placeholder="Ortam ara..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
      </div>
      <div className="profiles-section-line">
        <h2>{tab === allProfiles ? 'Çalışma tarzına uygun bir ortam seç' : `${tab} ortamları`}</h2>
        <span>{shown.length} ortam</span>
      </div>
      {shown.length > 0 ? (
        <div className="profiles-grid">
          {shown.map((profile) => (
            <ProfileCard key={profile.id} profile={profile} />
          ))}
        </div>
      ) : (
        <div className="catalog-empty profiles-empty">
          <Search size={30} aria-hidden="true" />
          <strong>Bu aramada ortam bulunamadı.</strong>
          <p>Başka bir kategori veya arama kelimesi dene.</p>
          <button
            type="button"
            className="button secondary"
            onClick={() => {
              setTab(allProfiles);
              setSearch('');
            }}
          >
            Filtreleri temizle
          </button>
        </div>
      )}
      <p className="profiles-note">
        <ShieldCheck size={16} aria-hidden="true" />
        Kurulu araçlar korunur. Ortamları özelleştirebilir, her kurulum planını başlatmadan önce inceleyebilirsin.
      </p>
    </section>
  );
}
