import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { startQueueRead } from './lib/coreBridge';
import { detectShell } from './lib/shell';
import './styles/app.css';

const shell = detectShell();
if (shell) startQueueRead(shell);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
