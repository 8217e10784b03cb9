import type { Detection, Installation, PackageChannel, Tool, VersionReplacement } from './types';

// Everything the version picker derives from the tool, its installed copies and the chosen channel and version.

export function channelOptions(tool: Tool): PackageChannel[] {
  return [
    { packageId: tool.packageId, label: tool.channelLabel || 'Varsayılan kanal' },
    ...tool.packageAliases.map(({ packageId, label }) => ({ packageId, label })),
  ];
}

// A requested channel that the tool does not offer would leave the list showing one channel while loading
// another, so it falls back like an absent one.
export function initialChannel(tool: Tool, detection: Detection | undefined, requested: string | undefined): string {
  const channels = channelOptions(tool).map((c) => c.packageId);
  if (requested && channels.includes(requested)) return requested;
  if (detection?.packageId && channels.includes(detection.packageId)) return detection.packageId;
  return tool.packageId;
}

export function shownCopy(copies: Installation[], channel: string): Installation | undefined {
  return copies.find((c) => c.packageId === channel) ?? copies.find((c) => c.active) ?? copies[0];
}

export function sameVersionInstalled(copies: Installation[], channel: string, version: string): boolean {
  return copies.some((c) => c.packageId === channel && c.version === version);
}

// The copies a pinned installation of (channel, version) would collide with. Node.js runs from one place,
// so every other copy of it counts, also one found only on the search path.
export function conflictingCopies(toolId: string, copies: Installation[], channel: string, version: string): Installation[] {
  return copies.filter(
    (c) => (toolId === 'node' || c.packageId === channel) && !(c.packageId === channel && c.version === version),
  );
}

export function replacementFor(conflicts: Installation[]): VersionReplacement | null {
  if (conflicts.length !== 1) return null;
  const [copy] = conflicts;
  return copy.packageId && copy.version ? { packageId: copy.packageId, version: copy.version } : null;
}

export function blockedReason(conflicts: Installation[], replacement: VersionReplacement | null): string {
  if (conflicts.length === 0 || replacement) return '';
  return conflicts.length > 1
    ? 'Birden fazla kurulum var. Değiştirmek istediğin mevcut kurulumları araç ayrıntılarından tek tek yönet.'
    : 'Mevcut kurulum WinGet ile eşleştirilemedi. Önce kurulu sürümünü kendi kurulum yöntemiyle kaldır veya sürüm yöneticini kullan.';
}

export function pickInitialVersion(
  versions: string[],
  initialVersion: string | undefined,
  copies: Installation[],
  channel: string,
): string {
  if (initialVersion && versions.includes(initialVersion)) return initialVersion;
  const onChannel = copies.find((c) => c.packageId === channel);
  if (onChannel?.version && versions.includes(onChannel.version)) return onChannel.version;
  return versions[0] ?? '';
}

const preReleaseWords = /alpha|beta|preview|nightly|dev/;
const preReleaseMarks = /(^|[-.])(a|b|rc)/;

export function releaseKindLabel(version: string): string {
  const text = version.toLowerCase();
  return preReleaseWords.test(text) || preReleaseMarks.test(text) ? 'Ön sürüm' : 'Kararlı';
}

export function categoryLabel(tool: Pick<Tool, 'category'>): string {
  return tool.category === 'Runtime & SDK' ? 'Programlama Dili' : tool.category;
}

export function groupLabel(tool: Pick<Tool, 'group'>): string {
  return tool.group === 'Backend' || !tool.group ? 'Geliştirme' : tool.group;
}
