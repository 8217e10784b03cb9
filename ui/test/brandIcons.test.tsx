import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BrandIcon } from '../src/components/BrandIcon';
import { brandIcons } from '../src/lib/brandIcons';
import { toolCatalog } from '../src/lib/catalog';
import { guides } from '../src/lib/tables';

// Tests run from the web interface's folder.
const publicDir = resolve(process.cwd(), 'public');

function escapeXml(text: string) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

describe('brand pictures', () => {
  it('has one picture for every catalogue tool and both guides, and nothing else', () => {
    const ids = [...toolCatalog.map((t) => t.id), ...guides.map((g) => g.id)];
    expect(Object.keys(brandIcons).sort()).toEqual([...ids].sort());
    expect(ids).toHaveLength(68);
  });

  it.each(toolCatalog.map((t) => [t.id, t.shortName, t.color]))('%s ships a badge with its short name and colour', (id, shortName, color) => {
    const file = `${publicDir}${brandIcons[id].path}`;
    expect(existsSync(file)).toBe(true);
    const svg = readFileSync(file, 'utf8');
    expect(svg).toContain(`fill="${color}"`);
    expect(svg).toContain(`>${escapeXml(shortName)}</text>`);
  });

  it.each(guides.map((g) => g.id))('guide %s ships its picture', (id) => {
    expect(existsSync(`${publicDir}${brandIcons[id].path}`)).toBe(true);
  });

  it.each([
    { id: 'git', small: false, classes: 'brand-icon image-brand git', picture: '/brand/tools/git.svg' },
    { id: 'flutter', small: true, classes: 'brand-icon image-brand small flutter', picture: '/brand/tools/flutter.svg' },
    { id: 'no-such-tool', small: false, classes: 'brand-icon image-brand no-such-tool', picture: null },
    { id: 'constructor', small: false, classes: 'brand-icon image-brand constructor', picture: null },
  ])('BrandIcon $id (small: $small)', ({ id, small, classes, picture }) => {
    const { container } = render(<BrandIcon id={id} small={small} />);
    const box = container.firstElementChild!;
    expect(box.className).toBe(classes);
    expect(box).toHaveAttribute('aria-hidden', 'true');
    const img = box.querySelector('img');
    if (picture === null) {
      expect(img).toBeNull();
    } else {
      expect(img).toHaveAttribute('src', picture);
      expect(img).toHaveAttribute('alt', '');
      expect(img).toHaveAttribute('draggable', 'false');
    }
  });
});
