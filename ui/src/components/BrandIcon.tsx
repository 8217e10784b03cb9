import { brandIcons } from '../lib/brandIcons';
import './BrandIcon.css';

export interface BrandIconProps {
  id: string;
  small?: boolean;
}

// The picture of a tool or guide; an unknown id leaves the white plate empty.
export function BrandIcon({ id, small = false }: BrandIconProps) {
  const info = Object.hasOwn(brandIcons, id) ? brandIcons[id] : undefined;
  return (
    <span className={`brand-icon image-brand${small ? ' small' : ''} ${id}`} aria-hidden="true">
      {info ? <img src={info.path} alt="" draggable={false} decoding="async" /> : null}
    </span>
  );
}
