import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { model, settle } from './probe';
import { installed, startApp } from './viewHelpers';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function panel(): HTMLElement {
  return within(screen.getByRole('complementary', { name: 'İşlem panelleri' })).getByRole('heading', { name: 'Seçili Kurulum' })
    .closest('section') as HTMLElement;
}

function summaryValue(label: string): string | null {
  const row = within(panel()).getByText(label).closest('div');
  return row?.querySelector('dd')?.textContent ?? null;
}

describe('selection panel', () => {
  it('invites to the ready-made environments while empty, with clearing disabled', async () => {
    await startApp();
    act(() => model().setSelectionModalOpen(true));
    const dialog = screen.getByRole('dialog', { name: 'Kurulum listen' });
    expect(within(dialog).getByText('Çalışma alanını oluşturalım.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Tümünü Temizle' })).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: 'Kurulumu Başlat' })).toBeDisabled();
    act(() => model().setSearchText('x'));

    fireEvent.click(within(dialog).getByRole('button', { name: 'Hazır ortamları keşfet' }));
    expect(model().currentView).toBe('profiles');
    expect(model().searchText).toBe('');
    expect(model().selectionModalOpen).toBe(false);
    expect(screen.queryByRole('dialog', { name: 'Kurulum listen' })).toBeNull();
  });

  it('lists the selection in order, removes one row and clears all', async () => {
    await startApp();
    act(() => model().setSelectedToolIds(['git', 'no-such-tool', 'docker']));
    const rows = within(panel()).getAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('strong')?.textContent)).toEqual(['Git', 'Docker']);
    expect(rows[0]).toHaveTextContent('Güncel kararlı sürüm');
    expect(summaryValue('Seçilen Araç')).toBe('3');
    expect(summaryValue('Toplam Boyut')).toBe('Pakete göre değişir');
    expect(summaryValue('Kurulum Kaynağı')).toBe('WinGet');

    fireEvent.click(within(panel()).getByRole('button', { name: 'Git kaldır' }));
    expect(model().selectedToolIds).toEqual(['no-such-tool', 'docker']);
    fireEvent.click(within(panel()).getByRole('button', { name: 'Tümünü Temizle' }));
    expect(model().selectedToolIds).toEqual([]);
  });

  it('keeps a tool that a scan finds installed, but leaves it out of the plan', async () => {
    const shell = await startApp();
    act(() => model().setSelectedToolIds(['git', 'docker', 'node']));
    shell.reply('scan_tools', () => [installed('git', '2.45.1')]);
    act(() => model().rescanSystem());
    await settle();

    expect(within(panel()).getByText('v2.45.1 · Kurulu')).toBeInTheDocument();
    expect(summaryValue('Seçilen Araç')).toBe('3');
    fireEvent.click(within(panel()).getByRole('button', { name: 'Kurulumu Başlat' }));
    expect(model().reviewPlan).toEqual({ ids: ['docker', 'node'], action: 'install', targetVersions: {}, packageIds: {} });

    // The plan the core receives once the user agrees.
    act(() => model().setAgreementAccepted(true));
    act(() => model().startPlan());
    await settle();
    expect(shell.callsOf('start_operation').map((c) => c.args)).toEqual([
      { toolIds: ['docker', 'node'], action: 'install', agreementsAccepted: true, expectedVersions: {}, packageIds: {} },
    ]);
  });

  it('disables "Kurulumu Başlat" when every selected tool is installed', async () => {
    await startApp({ detections: [installed('git'), installed('node', null)] });
    act(() => model().setSelectedToolIds(['git', 'node']));
    expect(within(panel()).getByRole('button', { name: 'Kurulumu Başlat' })).toBeDisabled();
    // A detection without a version still counts as installed but has no version line.
    expect(within(panel()).getAllByText('Güncel kararlı sürüm')).toHaveLength(1);
  });

  it('disables "Kurulumu Başlat" while a plan runs', async () => {
    await startApp({ active: true });
    act(() => model().setSelectedToolIds(['docker']));
    expect(model().snapshot.active).toBe(true);
    expect(within(panel()).getByRole('button', { name: 'Kurulumu Başlat' })).toBeDisabled();
  });

  it('opening the plan from the selection modal closes that modal', async () => {
    await startApp();
    act(() => {
      model().setSelectedToolIds(['docker']);
      model().setSelectionModalOpen(true);
    });
    const dialog = screen.getByRole('dialog', { name: 'Kurulum listen' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Kurulumu Başlat' }));
    expect(model().selectionModalOpen).toBe(false);
    expect(model().reviewPlan?.ids).toEqual(['docker']);
  });
});
