import { ArrowUpRight, Check, ChevronDown, CircleCheck, ExternalLink, Plus, RefreshCw } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import type { Guide, Tool } from '../lib/types';

export function ToolCard({ tool }: { tool: Tool }) {
  const app = useApp();
  const detection = app.installedDetection(tool.id);
  const installed = detection !== undefined;
  const update = app.availableUpdates.some((u) => u.toolId === tool.id);
  const selected = app.selectedToolIds.includes(tool.id);

  // An installed tool keeps acting as installed even while it is still in the selection.
  let verb: string;
  let onCorner: () => void;
  if (installed && update) {
    verb = 'güncelle';
    onCorner = () => app.openPlan([tool.id], 'upgrade');
  } else if (installed) {
    verb = 'ayrıntıları';
    onCorner = () => app.setDetailsTool(tool);
  } else {
    verb = selected ? 'seçimini kaldır' : 'seç';
    onCorner = () => app.toggleSelection(tool.id);
  }

  let mark = null;
  if (selected) mark = <Check size={14} strokeWidth={3} aria-hidden="true" />;
  else if (installed && update) mark = <RefreshCw size={13} aria-hidden="true" />;
  else if (installed) mark = <Check size={13} strokeWidth={3} aria-hidden="true" />;

  return (
    <article className={selected ? 'tool-card selected' : 'tool-card'} data-tool={tool.id}>
      <div className="tool-card-head">
        <BrandIcon id={tool.id} />
        <div className="tool-card-copy">
          <button type="button" className="tool-name" onClick={() => app.setDetailsTool(tool)}>
            {tool.name}
          </button>
          <p className="tool-description">{tool.description}</p>
        </div>
      </div>
      <button
        type="button"
        className={selected ? 'selection-check checked' : 'selection-check'}
        aria-label={`${tool.name} ${verb}`}
        aria-pressed={selected}
        onClick={onCorner}
      >
        {mark}
      </button>
      <div className="tool-card-footer">
        <button
          type="button"
          className={update ? 'version-badge version-button update-badge' : 'version-badge version-button'}
          aria-label={`${tool.name} sürüm seç`}
          disabled={app.scanning}
          onClick={() => app.openVersionPicker(tool)}
        >
          {detection?.version ? `v${detection.version}` : 'Sürüm seç'}
          <ChevronDown size={13} aria-hidden="true" />
        </button>
        {installed ? (
          <span className="installed-caption">
            <CircleCheck size={14} aria-hidden="true" />
            Kurulu
          </span>
        ) : (
          <span className="source-caption">WinGet</span>
        )}
      </div>
    </article>
  );
}

export function GuideCard({ guide }: { guide: Guide }) {
  const app = useApp();
  const open = () => app.setOpenGuide(guide);
  return (
    <article className="tool-card guide-card" data-guide={guide.id}>
      <div className="tool-card-head">
        <BrandIcon id={guide.id} />
        <div className="tool-card-copy">
          <button type="button" className="tool-name" onClick={open}>
            {guide.name}
          </button>
          <p className="tool-description">{guide.description}</p>
        </div>
      </div>
      <button type="button" className="guide-corner" aria-label={`${guide.name} kurulum rehberi`} onClick={open}>
        <ExternalLink size={18} aria-hidden="true" />
      </button>
      <div className="tool-card-footer">
        <span className="version-badge guide-badge">Kurulum rehberi</span>
        <button type="button" className="inline-link" onClick={open}>
          İncele
          <ArrowUpRight size={13} aria-hidden="true" />
        </button>
      </div>
    </article>
  );
}

export function DiscoverCard() {
  const app = useApp();
  return (
    <button type="button" className="discover-card" onClick={() => app.navigateTo('catalog')}>
      <Plus size={22} aria-hidden="true" />
      <strong>Daha fazla araç keşfet</strong>
      <span>
        Geliştirme araçların,
        <br />
        tek bir yerde.
      </span>
    </button>
  );
}
