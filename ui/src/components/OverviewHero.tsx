import { Box, ShieldCheck, Zap } from 'lucide-react';
import { BrandIcon } from './BrandIcon';
import './hero.css';

const heroTiles = [
  { id: 'docker', className: 'hero-tile tile-docker' },
  { id: 'git', className: 'hero-tile tile-git' },
  { id: 'python', className: 'hero-tile tile-python' },
  { id: 'flutter', className: 'hero-tile tile-flutter' },
];

const codeLines = ['w35', 'w70', 'w50 indent', 'w65 indent orange', 'w45 indent', 'w80', 'w55 indent blue', 'w35'];

// Decoration only: blobs, four tilted tool tiles and a small laptop with a few lines of "code".
export function HeroIllustration() {
  return (
    <div className="hero-illustration" aria-hidden="true">
      <span className="hero-blob blob-blue" />
      <span className="hero-blob blob-peach" />
      {heroTiles.map((tile) => (
        <span key={tile.id} className={tile.className}>
          <BrandIcon id={tile.id} />
        </span>
      ))}
      <span className="hero-laptop">
        <span className="laptop-screen">
          <span className="laptop-dots">
            <i />
            <i />
            <i />
          </span>
          {codeLines.map((line, index) => (
            <span key={index} className={`code-line ${line}`} />
          ))}
        </span>
        <span className="laptop-base" />
      </span>
    </div>
  );
}

export function OverviewHero() {
  return (
    <section className="overview-hero">
      <div className="hero-layout">
        <p className="hero-eyebrow">VANTORA</p>
        <h1 tabIndex={-1}>Tek Tıkla Geliştirme Ortamı Kur</h1>
        <p className="hero-text">
          İhtiyacın olan tüm geliştirici araçları ve ortamlarını tek tıkla,
          <br className="wide-break" /> hızlı ve kolay bir şekilde kur.
        </p>
        <HeroIllustration />
        <ul className="hero-features">
          <li>
            <Zap size={22} aria-hidden="true" />
            <span>
              <strong>Hızlı Kurulum</strong>
              <small>Dakikalar içinde hazır</small>
            </span>
          </li>
          <li>
            <span className="feature-disc">
              <ShieldCheck size={20} aria-hidden="true" />
            </span>
            <span>
              <strong>Güvenilir Kaynaklar</strong>
              <small>Doğrulanan paketler</small>
            </span>
          </li>
          <li>
            <Box size={22} aria-hidden="true" />
            <span>
              <strong>Her Şey Bir Arada</strong>
              <small>Araçlar, ortamlar, güncellemeler</small>
            </span>
          </li>
        </ul>
      </div>
    </section>
  );
}
