export interface Span {
  top: number;
  bottom: number;
}

// How far a scrolling view must move to show what changed. The regions come in order of preference, from
// the widest; the first that fits is shown with as little movement as needed. When none fits, the last
// one's top meets the view's top. All spans in the same (screen) coordinates.
export function revealDelta(view: Span, regions: Span[]): number {
  const height = view.bottom - view.top;
  const region = regions.find((r) => r.bottom - r.top <= height);
  if (!region) return regions.length > 0 ? regions[regions.length - 1].top - view.top : 0;
  if (region.top < view.top) return region.top - view.top;
  if (region.bottom > view.bottom) return region.bottom - view.bottom;
  return 0;
}
