import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { answeringShell, hold, idleSnapshot, quietStatus, runningSnapshot, update } from './fakeShell';
import { model, renderApp, settle } from './probe';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

function matchMediaStub(initiallyDark: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    matches: initiallyDark,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = vi.fn(() => media) as unknown as typeof window.matchMedia;
  return {
    setDark(dark: boolean) {
      media.matches = dark;
      act(() => listeners.forEach((fn) => fn()));
    },
    listenerCount: () => listeners.size,
  };
}

describe('frame counters', () => {
  it.each([
    [0, false],
    [3, true],
  ])('with %i known updates and a running plan = %s', async (count, active) => {
    const updates = Array.from({ length: count }, (_, i) => update(`tool${i}`));
    const shell = answeringShell()
      .reply('get_update_status', () => ({ ...quietStatus, updates }))
      .reply('get_snapshot', () => (active ? runningSnapshot : idleSnapshot));
    renderApp(shell);
    await settle();
    const titlebar = screen.getByRole('banner');
    const bell = within(titlebar).getByRole('button', { name: count ? `Güncellemeler (${count})` : 'Güncellemeler' });
    expect(within(bell).queryByTestId('bell-dot') !== null).toBe(count > 0);
    const sidebar = screen.getByRole('navigation', { name: 'Bölümler' });
    const updatesEntry = within(sidebar).getByTitle('Güncellemeler');
    expect(updatesEntry.textContent).toBe(count ? `Güncellemeler${count}` : 'Güncellemeler');
    expect(within(sidebar).queryByTestId('installations-dot') !== null).toBe(active);
    const notice = screen.queryByRole('button', { name: /yeni güncelleme/ });
    if (count) {
      expect(notice).toHaveTextContent(`${count} yeni güncelleme`);
      fireEvent.click(notice!);
      expect(model().currentView).toBe('updates');
    } else {
      expect(notice).toBeNull();
    }
  });

  it('the floating button counts the selection and opens the selection modal', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => model().addToSelection(['git', 'node'], 'Deneme'));
    fireEvent.click(screen.getByRole('button', { name: 'Seçili Kurulum (2)' }));
    const dialog = screen.getByRole('dialog', { name: 'Kurulum listen' });
    expect(dialog).toHaveAttribute('open');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Pencereyi kapat' }));
    expect(model().selectionModalOpen).toBe(false);
  });

  it('the sidebar ends with the application version the shell reports', async () => {
    renderApp(answeringShell().reply('plugin:app|version', () => '1.4.2'));
    await settle();
    const sidebar = screen.getByRole('navigation', { name: 'Bölümler' });
    expect(sidebar.querySelector('.system-line')?.textContent).toBe('Windows 11 Pro 24H2v1.4.2');
  });

  it('a view change starts at the top of the content', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => model().navigateTo('catalog'));
    const content = document.querySelector('.content-area') as HTMLElement;
    content.scrollTop = 2400;
    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    expect(content.scrollTop).toBe(0);
    content.scrollTop = 800;
    act(() => model().searchFromTitleBar('git'));
    expect(model().currentView).toBe('catalog');
    expect(content.scrollTop).toBe(0);
    // Typing on in the same view keeps the place.
    content.scrollTop = 300;
    act(() => model().searchFromTitleBar('gi'));
    expect(content.scrollTop).toBe(300);
  });

  it('about buttons in the sidebar and footer open the about box', async () => {
    renderApp(answeringShell());
    await settle();
    for (const name of ['Kestro Hakkında', 'Vantora v0.1.0']) {
      fireEvent.click(screen.getByRole('button', { name }));
      expect(screen.getByRole('dialog', { name: 'Vantora hakkında' })).toHaveAttribute('open');
      fireEvent.click(screen.getByRole('button', { name: 'Pencereyi kapat' }));
      expect(screen.queryByRole('dialog')).toBeNull();
    }
  });
});

describe('footer provider line', () => {
  it.each([
    ['before the system answers', null, 'Sağlayıcı kontrol ediliyor'],
    ['with a WinGet version', { os: 'Windows 11', arch: 'x64', wingetVersion: 'v1.9.2', supported: true }, 'WinGet v1.9.2'],
    ['without WinGet', { os: 'Windows 10', arch: 'x64', wingetVersion: null, supported: false }, 'WinGet bulunamadı'],
  ])('%s', async (_name, info, text) => {
    const shell = answeringShell().reply('system_info', () => (info ? info : hold));
    renderApp(shell);
    await settle();
    const footer = screen.getByRole('contentinfo');
    expect(within(footer).getByText(text)).toBeInTheDocument();
  });
});

describe('theme', () => {
  it.each([
    [null, 'light'],
    ['"purple"', 'light'],
    ['"dark"', 'dark'],
  ])('stored %s starts %s and is written back', async (stored, theme) => {
    matchMediaStub(true);
    if (stored) window.localStorage.setItem('vantora-theme', stored);
    renderApp(answeringShell());
    await settle();
    expect(document.documentElement.dataset.theme).toBe(theme);
    expect(window.localStorage.getItem('vantora-theme')).toBe(JSON.stringify(theme));
  });

  it('follows the system while "system" is chosen, and persists each change', async () => {
    const media = matchMediaStub(false);
    window.localStorage.setItem('vantora-theme', '"system"');
    renderApp(answeringShell());
    await settle();
    expect(document.documentElement.dataset.theme).toBe('light');
    media.setDark(true);
    expect(document.documentElement.dataset.theme).toBe('dark');

    act(() => model().setThemeChoice('light'));
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(window.localStorage.getItem('vantora-theme')).toBe('"light"');
    expect(media.listenerCount()).toBe(0);
    media.setDark(false);
    media.setDark(true);
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('a stored auto-check of false holds until the core answers', async () => {
    window.localStorage.setItem('vantora-auto-check', 'false');
    const shell = answeringShell();
    let answer: (v: unknown) => void = () => {};
    shell.reply('get_background_settings', () => new Promise((resolve) => (answer = resolve)));
    renderApp(shell);
    await settle();
    expect(model().autoCheckEnabled).toBe(false);
    expect(model().backgroundSettings.autoCheck).toBe(false);
    answer({ keepRunning: true, autoCheck: true, notifications: true, intervalHours: 6 });
    await settle();
    expect(model().autoCheckEnabled).toBe(true);
    expect(window.localStorage.getItem('vantora-auto-check')).toBe('true');
  });
});

describe('keyboard', () => {
  it.each([
    [{ ctrlKey: true, key: 'k' }, true],
    [{ metaKey: true, key: 'K' }, true],
    [{ key: 'k' }, false],
    [{ ctrlKey: true, key: 'j' }, false],
  ])('%j focuses the search: %s', async (keys, focuses) => {
    renderApp(answeringShell());
    await settle();
    const event = new KeyboardEvent('keydown', { ...keys, bubbles: true, cancelable: true });
    act(() => {
      document.body.dispatchEvent(event);
    });
    expect(document.activeElement === screen.getByRole('searchbox', { name: 'Araç ara' })).toBe(focuses);
    expect(event.defaultPrevented).toBe(focuses);
  });

  it('Ctrl+K is left alone while a modal is open', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => model().setAboutOpen(true));
    const event = new KeyboardEvent('keydown', { ctrlKey: true, key: 'k', bubbles: true, cancelable: true });
    act(() => {
      document.body.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(false);
    expect(document.activeElement).not.toBe(screen.getByRole('searchbox', { name: 'Araç ara', hidden: true }));
  });
});

describe('link routing in the page', () => {
  function clickLink(href: string, target = '_blank') {
    const link = document.createElement('a');
    link.href = href;
    link.target = target;
    const inner = document.createElement('span');
    link.appendChild(inner);
    document.body.appendChild(link);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    act(() => {
      inner.dispatchEvent(event);
    });
    link.remove();
    return event;
  }

  it('sends a guide link to the core instead of navigating, and shows a refusal', async () => {
    const shell = answeringShell().reply('open_catalog_link', () => {
      throw 'Katalog dışı bağlantı reddedildi.';
    });
    renderApp(shell);
    await settle();
    const { guides } = await import('../src/lib/tables');
    const event = clickLink(guides[1].url);
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(shell.callsOf('open_catalog_link').map((c) => c.args)).toEqual([{ toolId: 'flutter' }]);
    expect(screen.getByRole('alert')).toHaveTextContent('Katalog dışı bağlantı reddedildi.');
  });

  it.each([
    ['an address the core does not hold', 'https://example.org/elsewhere', '_blank'],
    ['a link in the same window', 'https://docs.flutter.dev/get-started/install/windows', ''],
  ])('leaves %s alone', async (_name, href, target) => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    const event = clickLink(href, target);
    expect(event.defaultPrevented).toBe(false);
    expect(shell.callsOf('open_catalog_link')).toHaveLength(0);
  });

  it('routes nothing in the preview', async () => {
    renderApp(null);
    await settle();
    const { wingetRepositoryUrl } = await import('../src/lib/tables');
    expect(clickLink(wingetRepositoryUrl).defaultPrevented).toBe(false);
  });
});
