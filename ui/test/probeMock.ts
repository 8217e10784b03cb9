import { useApp } from '../src/app/AppContext';
import { probe } from './probeState';

export function ProbePanel() {
  probe.model = useApp();
  return null;
}
