import {
  CodeXml,
  Database,
  Download,
  Globe,
  House,
  Infinity as InfinityIcon,
  Layers,
  RefreshCw,
  Settings as SettingsIcon,
  Smartphone,
  Sparkles,
  Terminal,
  Wrench,
  type LucideIcon,
} from 'lucide-react';
import links from './links.json';
import type { Guide, JobAction, JobStatus, ViewId } from './types';

export interface NavItem {
  id: ViewId;
  label: string;
  icon: LucideIcon;
}

export const navItems: NavItem[] = [
  { id: 'overview', label: 'Ana Sayfa', icon: House },
  { id: 'profiles', label: 'Hazır Ortamlar', icon: Layers },
  { id: 'catalog', label: 'Araçlar', icon: Wrench },
  { id: 'installations', label: 'Kurulumlar', icon: Download },
  { id: 'updates', label: 'Güncellemeler', icon: RefreshCw },
  { id: 'settings', label: 'Ayarlar', icon: SettingsIcon },
];

export interface CategoryTab {
  label: string;
  icon: LucideIcon;
}

export const allCategories = 'Tümü';

export const categoryTabs: CategoryTab[] = [
  { label: 'Web', icon: Globe },
  { label: 'Mobil', icon: Smartphone },
  { label: 'Backend', icon: Layers },
  { label: 'Veritabanı', icon: Database },
  { label: 'DevOps', icon: InfinityIcon },
  { label: 'Yapay zekâ', icon: Sparkles },
  { label: 'IDE', icon: CodeXml },
  { label: 'CLI', icon: Terminal },
];

export const jobStatusLabels: Record<JobStatus, string> = {
  queued: 'Sırada',
  prechecking: 'Kontrol ediliyor',
  installing: 'İşleniyor',
  verifying: 'Doğrulanıyor',
  succeeded: 'Hazır',
  failed: 'Başarısız',
  cancelled: 'İptal edildi',
  skipped: 'Atlandı',
  needs_attention: 'İşlem gerekiyor',
};

export const actionLabels: Record<JobAction, string> = {
  install: 'Kurulum',
  upgrade: 'Güncelleme',
  uninstall: 'Kaldırma',
};

// The package-manifest repository page; the core opens the same address for a null link id.
export const wingetRepositoryUrl: string = links.wingetRepository;

export const guides: Guide[] = [
  {
    id: 'laravel',
    name: 'Laravel + XAMPP',
    description: 'Laravel geliştirme ortamı için gerekli tüm bileşenler.',
    group: 'Web',
    url: links.laravelGuide,
    note:
      'XAMPP katalogdan kurulabilir. Laravel için PHP, Composer ve proje oluşturma adımlarını resmî rehberden tamamla. XAMPP kurulumu tek başına Laravel kurmaz.',
  },
  {
    id: 'flutter',
    name: 'Flutter',
    description: 'Android, iOS, web ve masaüstü için uygulama geliştirme ortamı.',
    group: 'Mobil',
    url: links.flutterGuide,
    note:
      'Flutter SDK şu anda WinGet kataloğunda bulunmuyor. Resmî Windows kurulum rehberini kullanabilirsin. Android Studio araç kataloğundan kurulabilir.',
  },
];
