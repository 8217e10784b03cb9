import catalogJson from '@catalog';
import type { Tool } from './types';

// The same catalogue text the core embeds, so both sides hold the same entries in the same order.
export const toolCatalog: Tool[] = catalogJson as unknown as Tool[];

const toolsById = new Map<string, Tool>();
for (const tool of toolCatalog) {
  if (!toolsById.has(tool.id)) toolsById.set(tool.id, tool);
}

export function findTool(id: string): Tool | undefined {
  return toolsById.get(id);
}

// The six tools the overview shows while no filter is set.
export const overviewToolIds = ['node', 'docker', 'python', 'android', 'mysql', 'git'];
