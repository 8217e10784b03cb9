import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { badgeCollection, buildBrandIcons, outDir } from '../scripts/brand-icons.mjs';
import { BrandIcon } from '../src/components/BrandIcon';
import { brandIcons } from '../src/lib/brandIcons';
import { toolCatalog } from '../src/lib/catalog';
import { guides } from '../src/lib/tables';

describe('brand pictures', () => {
  it('has one picture for every catalogue tool and both guides, and nothing else', () => {
    const ids = [...toolCatalog.map((t) => t.id), ...guides.map((g) => g.id)];
    expect(Object.keys(brandIcons).sort()).toEqual([...ids].sort());
    expect(ids).toHaveLength(68);
    for (const id of ids) expect(brandIcons[id].path).toBe(`/brand/tools/${id}.svg`);
  });

  it('the shipped pictures and their table are what the pinned icon sets give, and no other file is shipped', () => {
    const { files, table } = buildBrandIcons();
    expect(table).toEqual(brandIcons);
    expect(readdirSync(outDir).sort()).toEqual([...files.keys()].sort());
    for (const [name, svg] of files) expect(readFileSync(join(outDir, name), 'utf8'), name).toBe(svg);
  });

  it.each(Object.entries(brandIcons))('%s names where its picture comes from', (id, icon) => {
    const svg = readFileSync(join(outDir, `${id}.svg`), 'utf8');
    expect(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg"')).toBe(true);
    expect(icon.license).not.toBe('');
    if (icon.collection === badgeCollection) {
      const tool = toolCatalog.find((t) => t.id === id)!;
      expect(icon.source).toBe('');
      expect(svg).toContain(`>${tool.shortName.replace(/&/g, '&amp;').replace(/>/g, '&gt;').replace(/</g, '&lt;')}</text>`);
    } else {
      expect(icon.collection).toMatch(/^(Simple Icons|Devicon|SVG Logos|VSCode Icons)$/);
      expect(icon.source).toMatch(/^https:\/\//);
      expect(svg).not.toContain('</text>');
    }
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
