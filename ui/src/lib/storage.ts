import type { ThemeChoice } from './types';

export const themeStorageKey = 'vantora-theme';
export const autoCheckStorageKey = 'vantora-auto-check';

// A stored value that is absent, empty, null or unreadable gives the fallback; storage may be unavailable.
export function readStoredValue<T>(key: string, fallback: T): T {
  try {
    const raw = window.localStorage.getItem(key);
    if (raw === null || raw === '') return fallback;
    const value: unknown = JSON.parse(raw);
    return value === null ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

export function writeStoredValue(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or blocked storage only loses the preference.
  }
}

export function isThemeChoice(value: unknown): value is ThemeChoice {
  return value === 'light' || value === 'dark' || value === 'system';
}

export function readInitialTheme(): ThemeChoice {
  const stored = readStoredValue<unknown>(themeStorageKey, 'light');
  return isThemeChoice(stored) ? stored : 'light';
}

export function readInitialAutoCheck(): boolean {
  const stored = readStoredValue<unknown>(autoCheckStorageKey, true);
  return typeof stored === 'boolean' ? stored : true;
}
