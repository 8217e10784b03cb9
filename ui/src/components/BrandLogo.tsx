import { useState } from 'react';

// The picture is drawn about 220 px wide, so the page loads vantora-original.png halved (627 px square,
// each pixel the mean of a 2×2 block): the whole picture decodes in a quarter of the time, which the page's
// main thread pays whenever WebKit decodes it again (about 100 ms on a loaded machine otherwise). It
// keeps the original's coordinates, 1254 units square.
const logoPicture = { href: '/brand/vantora-half.png', width: 1254, height: 1254 };

// invert(1) hue-rotate(180deg) as one matrix: dark neutral lettering turns light, hues stay.
const lightenWords =
  '0.574 -1.430 -0.144 0 1  -0.426 -0.430 -0.144 0 1  -0.426 -1.430 0.856 0 1  0 0 0 1 0';

// The word-mark band of the square logo picture. The dark theme lightens the words and gives the mark a
// faint light rim (its dark faces would melt into the title bar), so the logo needs no light plate.
export function BrandLogo() {
  const [loaded, setLoaded] = useState(false);
  return (
    <svg className="full-brand-logo" viewBox="65 452 1137 325" role="img" aria-label="Vantora by orsenna" data-loaded={loaded}>
      <defs>
        <clipPath id="brand-logo-mark">
          <rect x={65} y={452} width={320} height={325} />
        </clipPath>
        <clipPath id="brand-logo-words">
          <rect x={385} y={452} width={817} height={325} />
        </clipPath>
        <filter id="brand-logo-light" colorInterpolationFilters="sRGB">
          <feColorMatrix type="matrix" values={lightenWords} />
        </filter>
        <filter id="brand-logo-rim">
          <feMorphology in="SourceAlpha" operator="dilate" radius={7} result="grown" />
          <feFlood floodColor="#fff" floodOpacity={0.3} />
          <feComposite in2="grown" operator="in" result="rim" />
          <feMerge>
            <feMergeNode in="rim" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>
      <image {...logoPicture} className="brand-logo-mark" clipPath="url(#brand-logo-mark)" onLoad={() => setLoaded(true)} />
      <image {...logoPicture} className="brand-logo-words" clipPath="url(#brand-logo-words)" />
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
