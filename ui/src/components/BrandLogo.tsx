import { useState } from 'react';

// The word-mark band of the square logo picture.
export function BrandLogo() {
  const [loaded, setLoaded] = useState(false);
  return (
    <svg className="full-brand-logo" viewBox="65 452 1137 325" role="img" aria-label="Vantora by orsenna" data-loaded={loaded}>
      <image href="/brand/vantora-original.png" width={1254} height={1254} onLoad={() => setLoaded(true)} />
    </svg>
  );
}

export function AppIcon({ small = false }: { small?: boolean }) {
  return (
    <img
      src="/brand/app-icon.svg"
      className={small ? 'logo-icon small' : 'logo-icon'}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}
