import './BrandIcon.css';

export interface BrandIconInfo {
  path: string;
}

// Pictures of tools and guides by id; an id without an entry shows an empty plate.
export const brandIcons: Record<string, BrandIconInfo> = {};

export interface BrandIconProps {
  id: string;
  small?: boolean;
}

export function BrandIcon({ id, small = false }: BrandIconProps) {
  const info = Object.prototype.hasOwnProperty.call(brandIcons, id) ? brandIcons[id] : undefined;
  const classes = ['brand-icon', 'image-brand', small ? 'small' : '', id].filter(Boolean).join(' ');
  return (
    <span className={classes} aria-hidden="true">
      {info ? <img src={info.path} alt="" draggable={false} decoding="async" /> : null}
    </span>
  );
}
