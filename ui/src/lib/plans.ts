import type { Detection, PlanRequest, Tool } from './types';

// The package a step of the plan runs through, chosen as the core chooses it: the plan's own entry (always
// set for an upgrade), else the catalogue's default for an install, else the installed copy's package for an
// uninstall. None when the core has nothing to go by and will refuse the step.
export function planPackageId(
  plan: Pick<PlanRequest, 'action' | 'packageIds'>,
  tool: Pick<Tool, 'id' | 'packageId'>,
  installed: Pick<Detection, 'packageId'> | undefined,
): string | undefined {
  const chosen = plan.packageIds[tool.id];
  if (chosen) return chosen;
  if (plan.action === 'install') return tool.packageId;
  if (plan.action === 'uninstall') return installed?.packageId ?? undefined;
  return undefined;
}
