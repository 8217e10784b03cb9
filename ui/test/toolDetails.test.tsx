import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findTool } from '../src/lib/catalog';
import { guides } from '../src/lib/tables';
import { hold, update } from './fakeShell';
import { model, settle } from './probe';
import { installed, startApp } from './viewHelpers';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const git = findTool('git')!;

function openDetails(id = 'git'): HTMLElement {
  act(() => model().setDetailsTool(findTool(id)!));
  return screen.getByRole('dialog', { name: findTool(id)!.name });
}

const twoCopies = installed('git', '2.45.1', {
  packageId: 'Git.Git',
  installations: [
    { packageId: 'Git.Git', version: '2.45.1', method: 'winget', active: true },
    { packageId: null, version: null, method: 'PATH', active: false },
  ],
});

describe('tool details', () => {
  it('lists each installed copy; only a copy with a package id can be removed, and that removal names it', async () => {
    await startApp({ detections: [twoCopies] });
    const dialog = openDetails();
    expect(within(dialog).getByRole('heading', { level: 3, name: git.publisher })).toBeInTheDocument();
    const rows = within(dialog).getAllByRole('listitem');
    expect(rows[0]).toHaveTextContent('v2.45.1');
    expect(within(rows[0]).getByText('Aktif')).toBeInTheDocument();
    expect(within(rows[0]).getByText('Git.Git').tagName).toBe('CODE');
    expect(rows[1]).toHaveTextContent('Bilinmiyor');
    expect(within(rows[1]).queryByText('Aktif')).toBeNull();
    expect(within(rows[1]).getByText('PATH').tagName).toBe('CODE');
    expect(within(rows[1]).queryByRole('button', { name: 'Kaldır' })).toBeNull();

    fireEvent.click(within(rows[0]).getByRole('button', { name: 'Kaldır' }));
    expect(model().reviewPlan).toEqual({ ids: ['git'], action: 'uninstall', targetVersions: {}, packageIds: { git: 'Git.Git' } });
    expect(model().detailsTool).toBeNull();
  });

  it.each([
    { name: 'installed without copies', detections: [installed('git', '2.44.0')], box: 'Kurulu sürüm: 2.44.0', fact: '2.44.0' },
    { name: 'not installed', detections: [], box: 'Kurulu sürüm henüz algılanmadı.', fact: 'Doğrulanmadı' },
  ])('says what is installed when $name', async ({ detections, box, fact }) => {
    await startApp({ detections });
    const dialog = openDetails();
    expect(within(dialog).getByText(box)).toBeInTheDocument();
    const facts = within(dialog).getByText('Kurulu sürüm').closest('div')!;
    expect(facts.querySelector('dd')?.textContent).toBe(fact);
    expect(within(dialog).getByText(git.packageId).tagName).toBe('CODE');
    const licence = within(dialog).getByRole('link', { name: 'Lisans koşulları' });
    expect(licence).toHaveAttribute('href', git.licenseUrl);
    expect(licence).toHaveAttribute('target', '_blank');
  });

  it('offers upgrade and removal for an installed tool with a known update', async () => {
    await startApp({ detections: [installed('git', '2.45.1', { packageId: 'Git.Git' })], updates: [update('git', '2.47.0')] });
    let dialog = openDetails();
    expect(within(dialog).getByText('Yeni sürüm: 2.47.0')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Güncelle' }));
    expect(model().reviewPlan).toMatchObject({ ids: ['git'], action: 'upgrade', targetVersions: { git: '2.47.0' } });
    expect(model().detailsTool).toBeNull();

    act(() => model().setReviewPlan(null));
    dialog = openDetails();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Kaldır' }));
    expect(model().reviewPlan).toEqual({ ids: ['git'], action: 'uninstall', targetVersions: {}, packageIds: { git: 'Git.Git' } });
  });

  it('removes an installed tool whose detection has no package id without naming a package', async () => {
    await startApp({ detections: [installed('git', '2.45.1', { packageId: null })] });
    fireEvent.click(within(openDetails()).getByRole('button', { name: 'Kaldır' }));
    expect(model().reviewPlan?.packageIds).toEqual({});
  });

  it('while a plan runs, disables every action that would start work, but still lets the tool join the list', async () => {
    await startApp({ active: true, detections: [twoCopies], updates: [update('git')] });
    let dialog = openDetails();
    for (const name of ['Sürüm seç', 'Güncelle']) expect(within(dialog).getByRole('button', { name })).toBeDisabled();
    for (const button of within(dialog).getAllByRole('button', { name: 'Kaldır' })) expect(button).toBeDisabled();

    act(() => model().setDetailsTool(null));
    dialog = openDetails('docker');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Listeye ekle' }));
    expect(model().selectedToolIds).toEqual(['docker']);
    expect(model().detailsTool).toBeNull();
    dialog = openDetails('docker');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Seçimden çıkar' }));
    expect(model().selectedToolIds).toEqual([]);
  });

  it('disables "Sürüm seç" during a scan and otherwise hands the tool to the version picker', async () => {
    const shell = await startApp();
    shell.reply('scan_tools', () => hold);
    act(() => model().rescanSystem());
    expect(within(openDetails('docker')).getByRole('button', { name: 'Sürüm seç' })).toBeDisabled();
    shell.resolveNext('scan_tools', []);
    await act(async () => {
      await Promise.resolve();
    });
    const dialog = screen.getByRole('dialog', { name: 'Docker' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sürüm seç' }));
    expect(model().versionPickerRequest?.tool.id).toBe('docker');
    expect(model().detailsTool).toBeNull();
  });
});

describe('guide modal', () => {
  const laravel = guides.find((g) => g.id === 'laravel')!;
  const flutter = guides.find((g) => g.id === 'flutter')!;

  it.each([
    { name: 'not installed, not chosen', detections: [], before: ['git'], after: ['git', 'xampp'] },
    { name: 'already chosen', detections: [], before: ['xampp', 'git'], after: ['xampp', 'git'] },
    { name: 'already installed', detections: [installed('xampp')], before: [], after: [] },
  ])('"XAMPP seç" when XAMPP is $name', async ({ detections, before, after }) => {
    await startApp({ detections });
    act(() => {
      model().setSelectedToolIds(before);
      model().setOpenGuide(laravel);
    });
    const dialog = screen.getByRole('dialog', { name: 'Laravel + XAMPP' });
    expect(within(dialog).getByText(laravel.note)).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'XAMPP seç' }));
    expect(model().selectedToolIds).toEqual(after);
    expect(model().openGuide).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('XAMPP seçim listene eklendi. Laravel proje adımları resmî rehberde.');
  });

  it('offers only the official guide link for Flutter, which the core opens by the guide id', async () => {
    const shell = await startApp();
    act(() => model().setOpenGuide(flutter));
    const dialog = screen.getByRole('dialog', { name: 'Flutter' });
    expect(within(dialog).queryByRole('button', { name: 'XAMPP seç' })).toBeNull();
    const link = within(dialog).getByRole('link', { name: 'Resmî kurulum rehberi' });
    expect(link).toHaveAttribute('href', flutter.url);
    expect(link).toHaveAttribute('target', '_blank');
    shell.reply('open_catalog_link', () => null);
    fireEvent.click(link);
    expect(shell.callsOf('open_catalog_link').map((c) => c.args)).toEqual([{ toolId: 'flutter' }]);
  });

  it('shows a link that cannot be opened inside the guide, not only behind its backdrop', async () => {
    const shell = await startApp();
    const failure = 'Bağlantı varsayılan tarayıcıda açılamadı. Sistem yanıtı: Operation not supported';
    shell.reply('open_catalog_link', () => {
      throw failure;
    });
    act(() => model().setOpenGuide(flutter));
    const dialog = screen.getByRole('dialog', { name: 'Flutter' });
    fireEvent.click(within(dialog).getByRole('link', { name: 'Resmî kurulum rehberi' }));
    await settle();
    expect(within(dialog).getByRole('alert')).toHaveTextContent(failure);
    // The dialog's own close button for the message clears the page's error too.
    fireEvent.click(within(dialog).getByRole('button', { name: 'Hata mesajını kapat' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(model().openGuide).toBe(flutter);
  });

  it('only the dialog on top shows the error', async () => {
    await startApp();
    act(() => {
      model().setOpenGuide(flutter);
      model().setAboutOpen(true);
    });
    act(() => model().setErrorMessage('Geçmiş kaydedilemedi: disk dolu'));
    expect(within(screen.getByRole('dialog', { name: 'Flutter' })).queryByRole('alert')).toBeNull();
    expect(within(screen.getByRole('dialog', { name: 'Vantora hakkında' })).getByRole('alert')).toBeInTheDocument();
    act(() => model().setAboutOpen(false));
    expect(within(screen.getByRole('dialog', { name: 'Flutter' })).getByRole('alert')).toBeInTheDocument();
  });
});
