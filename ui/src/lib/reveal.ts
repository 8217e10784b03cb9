export interface Span {
  top: number;
  bottom: number;
}

// How far a scrolling view must move so that a region shows in it: as little as needed when the region
// fits, else so that the region's top meets the view's top. Both spans in the same (screen) coordinates.
export function revealDelta(view: Span, region: Span): number {
  if (region.bottom - region.top > view.bottom - view.top) return region.top - view.top;
  if (region.top < view.top) return region.top - view.top;
  if (region.bottom > view.bottom) return region.bottom - view.bottom;
  return 0;
}
