import type { AppModel } from '../src/app/AppContext';

// Filled by a mocked panel that reads the App model, so tests can call the actions views will call.
export const probe: { model: AppModel | null } = { model: null };
