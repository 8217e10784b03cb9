import { describe, expect, it } from 'vitest';
import { findTool } from '../src/lib/catalog';
import { revealDelta } from '../src/lib/reveal';
import type { Installation, Tool } from '../src/lib/types';
import {
  blockedReason,
  categoryLabel,
  channelOptions,
  conflictingCopies,
  groupLabel,
  initialChannel,
  pickInitialVersion,
  releaseKindLabel,
  replacementFor,
  sameVersionInstalled,
  shownCopy,
} from '../src/lib/versionPlan';

function copy(packageId: string | null, version: string | null, active = false, method = 'winget'): Installation {
  return { packageId, version, method, active };
}

const node = findTool('node') as Tool;
const python = findTool('python') as Tool;
const several = 'Birden fazla kurulum var. Değiştirmek istediğin mevcut kurulumları araç ayrıntılarından tek tek yönet.';
const unmatched =
  'Mevcut kurulum WinGet ile eşleştirilemedi. Önce kurulu sürümünü kendi kurulum yöntemiyle kaldır veya sürüm yöneticini kullan.';

describe('release kind', () => {
  it.each([
    ['1.2.3', 'Kararlı'],
    ['2.45.0.windows.1', 'Kararlı'],
    ['3.13.0a1', 'Kararlı'],
    ['1.2.3-rc1', 'Ön sürüm'],
    ['0.9.0-preview.1', 'Ön sürüm'],
    ['1.0.0-beta', 'Ön sürüm'],
    ['22.04.dev', 'Ön sürüm'],
    ['2.0.0-build5', 'Ön sürüm'],
    ['4.0.0-Alpha', 'Ön sürüm'],
    ['rc2', 'Ön sürüm'],
    ['1.0.0.b2', 'Ön sürüm'],
  ])('%s is %s', (version, label) => {
    expect(releaseKindLabel(version)).toBe(label);
  });
});

describe('channels', () => {
  it('start with the tool’s own package and then its aliases in catalogue order', () => {
    expect(channelOptions(node).map((c) => c.packageId)).toEqual([node.packageId, ...node.packageAliases.map((a) => a.packageId)]);
    expect(channelOptions(node)[0].label).toBe(node.channelLabel);
    expect(channelOptions({ ...python, channelLabel: '', packageAliases: [] })).toEqual([
      { packageId: python.packageId, label: 'Varsayılan kanal' },
    ]);
  });

  it.each([
    ['the requested channel', 'OpenJS.NodeJS.22', 'OpenJS.NodeJS.20', 'OpenJS.NodeJS.22'],
    ['the detected channel when none is requested', undefined, 'OpenJS.NodeJS.20', 'OpenJS.NodeJS.20'],
    ['the own package when the detection is elsewhere', undefined, 'Other.Node', node.packageId],
    ['the detection when the request names no channel of the tool', 'Python.Python.3.12', 'OpenJS.NodeJS.24', 'OpenJS.NodeJS.24'],
  ])('preselect %s', (_name, requested, detected, expected) => {
    const detection = { toolId: 'node', status: 'installed', version: '1', packageId: detected, installations: [] };
    expect(initialChannel(node, detection, requested)).toBe(expected);
  });
});

describe('installed copies against a pinned version', () => {
  const P = 'Python.Python.3.12';
  it.each<[string, Tool, Installation[], string, string | null, string]>([
    ['no copies', python, [], '3.12.4', null, ''],
    ['one copy on the channel at another version', python, [copy(P, '3.12.1')], '3.12.4', `${P}@3.12.1`, ''],
    ['a copy on another channel', python, [copy('Python.Python.3.11', '3.11.9')], '3.12.4', null, ''],
    ['the chosen version itself', python, [copy(P, '3.12.4')], '3.12.4', null, ''],
    ['two copies on the channel', python, [copy(P, '3.12.1'), copy(P, '3.12.2')], '3.12.4', null, several],
    ['one copy on the channel without a version', python, [copy(P, null)], '3.12.4', null, unmatched],
    ['node found only on the search path', node, [copy(null, '20.1.0', true, 'path')], '22.1.0', null, unmatched],
    ['node on the path beside a WinGet copy', node, [copy(null, '20.1.0', true, 'path'), copy('OpenJS.NodeJS.22', '22.0.0')], '22.1.0', null, several],
    ['node on another channel', node, [copy('OpenJS.NodeJS.20', '20.9.0')], '22.1.0', 'OpenJS.NodeJS.20@20.9.0', ''],
  ])('%s', (_name, tool, copies, version, replacement, blocked) => {
    const channel = tool === node ? 'OpenJS.NodeJS.22' : P;
    const conflicts = conflictingCopies(tool.id, copies, channel, version);
    const found = replacementFor(conflicts);
    expect(found ? `${found.packageId}@${found.version}` : null).toBe(replacement);
    expect(blockedReason(conflicts, found)).toBe(blocked);
  });

  it('knows when the chosen version is already there, on that channel only', () => {
    const copies = [copy('A', '1.0'), copy('B', '2.0')];
    expect(sameVersionInstalled(copies, 'A', '1.0')).toBe(true);
    expect(sameVersionInstalled(copies, 'A', '2.0')).toBe(false);
  });

  it.each([
    ['the copy on the channel', [copy('X', '1', true), copy('A', '2')], 'A', '2'],
    ['else the active copy', [copy('X', '1'), copy('Y', '3', true)], 'A', '3'],
    ['else the first copy', [copy('X', '1'), copy('Y', '3')], 'A', '1'],
  ])('shows %s', (_name, copies, channel, version) => {
    expect(shownCopy(copies, channel)?.version).toBe(version);
  });
});

describe('initial version', () => {
  const list = ['3.0', '2.0', '1.0'];
  it.each([
    ['the requested version when listed', '2.0', [copy('A', '1.0')], '2.0'],
    ['the installed version on the channel when the request is not listed', '9.9', [copy('B', '3.0'), copy('A', '1.0')], '1.0'],
    ['the first entry otherwise', undefined, [copy('A', '7.0')], '3.0'],
  ])('takes %s', (_name, requested, copies, expected) => {
    expect(pickInitialVersion(list, requested, copies, 'A')).toBe(expected);
  });

  it('is empty for an empty list', () => {
    expect(pickInitialVersion([], '1.0', [copy('A', '1.0')], 'A')).toBe('');
  });
});

describe('labels', () => {
  it.each([
    [{ category: 'Runtime & SDK', group: 'Backend' }, 'Programlama Dili', 'Geliştirme'],
    [{ category: 'Editörler', group: '' }, 'Editörler', 'Geliştirme'],
    [{ category: 'CLI', group: 'DevOps' }, 'CLI', 'DevOps'],
  ])('%o', (tool, category, group) => {
    expect(categoryLabel(tool)).toBe(category);
    expect(groupLabel(tool)).toBe(group);
  });
});

describe('revealDelta', () => {
  const view = { top: 100, bottom: 500 };
  it.each([
    ['already visible', [{ top: 150, bottom: 450 }], 0],
    ['below, and it fits', [{ top: 420, bottom: 620 }], 120],
    ['above, and it fits', [{ top: 40, bottom: 200 }], -60],
    ['too tall, with a smaller one that fits', [{ top: 300, bottom: 900 }, { top: 360, bottom: 700 }], 200],
    ['too tall, and so is every other', [{ top: 300, bottom: 900 }, { top: 360, bottom: 800 }], 260],
    ['nothing to show', [], 0],
  ])('a region %s moves the view by the right amount', (_name, regions, delta) => {
    expect(revealDelta(view, regions)).toBe(delta);
  });
});
