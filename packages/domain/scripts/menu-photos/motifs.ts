// One drawing per menu category. Every photo of a category shares its motif; the colours and small
// details come from the photo's slug, so each photo is distinct and always drawn the same way.
import type { MenuCategory } from '../../src/contracts/menu-categories.ts';
import { type Canvas, type Rgb, circle, ellipse, hsl, line, mix, polygon, rect, ring } from './raster.ts';

export interface Palette {
  slug: string;
  hue: number;
  accent: Rgb; // the slug's own colour: drink, filling, topping
  light: Rgb; // a pale version of it
  dark: Rgb; // a deep version of it
  random: () => number; // deterministic per slug
}

const WHITE: Rgb = [250, 248, 244];
const CUP: Rgb = [244, 240, 232];
const SHADOW: Rgb = [60, 40, 30];
const COFFEE: Rgb = [92, 58, 36];
const CREMA: Rgb = [196, 146, 96];
const GLASS: Rgb = [226, 240, 244];
const BREAD: Rgb = [222, 170, 98];
const CRUST: Rgb = [176, 112, 52];
const GREEN: Rgb = [96, 160, 72];
const RED: Rgb = [206, 64, 52];

const shadow = (c: Canvas, cx: number, cy: number, rx: number) => ellipse(c, cx, cy, rx, rx * 0.18, SHADOW, 0, 0.18);

function saucer(c: Canvas, cy: number, rx: number) {
  shadow(c, 192, cy + 10, rx + 8);
  ellipse(c, 192, cy, rx, rx * 0.22, WHITE);
  ellipse(c, 192, cy - 3, rx * 0.7, rx * 0.13, mix(WHITE, SHADOW, 0.08));
}

function tallGlass(c: Canvas, p: Palette, liquid: Rgb, top: number) {
  shadow(c, 192, 318, 76);
  polygon(c, [[128, 96], [256, 96], [240, 316], [144, 316]], GLASS, 0.85);
  polygon(c, [[133, top], [251, top], [238, 308], [146, 308]], liquid);
  rect(c, 148, top + 10, 160, 296, WHITE, 6, 0.35);
  for (let i = 0; i < 3; i += 1) {
    const x = 150 + i * 30 + p.random() * 12;
    const y = top + 12 + p.random() * 40;
    rect(c, x, y, x + 30, y + 30, WHITE, 6, 0.55);
  }
}

function straw(c: Canvas, color: Rgb, x: number) {
  line(c, x, 40, x - 34, 200, 14, color);
}

const motifs: Record<MenuCategory, (c: Canvas, p: Palette) => void> = {
  localCoffee(c, p) {
    saucer(c, 296, 112);
    polygon(c, [[140, 170], [244, 170], [226, 290], [158, 290]], p.accent);
    polygon(c, [[150, 176], [234, 176], [220, 280], [164, 280]], mix(p.accent, WHITE, 0.25));
    ring(c, 252, 214, 22, 12, p.accent);
    ellipse(c, 192, 172, 52, 12, COFFEE);
    ellipse(c, 192, 170, 40, 7, CREMA);
  },
  hot(c, p) {
    saucer(c, 300, 140);
    ring(c, 278, 232, 30, 16, CUP);
    polygon(c, [[104, 170], [280, 170], [256, 290], [128, 290]], CUP);
    rect(c, 110, 200, 274, 222, p.accent, 4);
    ellipse(c, 192, 172, 88, 20, COFFEE);
    ellipse(c, 192, 172, 78, 15, CREMA);
    circle(c, 178, 170, 12, WHITE);
    circle(c, 204, 170, 12, WHITE);
    polygon(c, [[168, 175], [214, 175], [191, 196]], WHITE);
  },
  iced(c, p) {
    tallGlass(c, p, mix(COFFEE, p.accent, 0.25), 140);
    polygon(c, [[136, 140], [248, 140], [246, 168], [138, 168]], mix(WHITE, CREMA, 0.5));
    straw(c, p.dark, 226);
  },
  frappe(c, p) {
    tallGlass(c, p, mix(CREMA, p.accent, 0.35), 150);
    for (const [x, y, r] of [[156, 120, 30], [192, 104, 36], [228, 120, 30], [176, 84, 24], [210, 86, 22]] as const) circle(c, x, y, r, WHITE);
    line(c, 160, 96, 224, 116, 8, p.dark);
    line(c, 170, 80, 214, 92, 6, p.dark);
    straw(c, p.accent, 236);
  },
  juice(c, p) {
    tallGlass(c, p, p.accent, 124);
    circle(c, 252, 110, 40, p.light);
    circle(c, 252, 110, 32, p.accent);
    for (let i = 0; i < 6; i += 1) {
      const a = (i * Math.PI) / 3;
      line(c, 252, 110, 252 + Math.cos(a) * 30, 110 + Math.sin(a) * 30, 3, p.light);
    }
    straw(c, p.dark, 170);
  },
  oriental(c, p) {
    shadow(c, 192, 300, 140);
    ellipse(c, 192, 286, 140, 34, WHITE);
    ellipse(c, 192, 282, 112, 24, mix(WHITE, p.light, 0.4));
    for (let row = 0; row < 2; row += 1) {
      for (let i = 0; i < 3 - row; i += 1) {
        const x = 124 + i * 48 + row * 24;
        const y = 232 - row * 40;
        polygon(c, [[x, y], [x + 24, y - 22], [x + 48, y], [x + 24, y + 22]], BREAD);
        polygon(c, [[x + 6, y], [x + 24, y - 16], [x + 42, y], [x + 24, y + 16]], mix(BREAD, p.accent, 0.35));
        circle(c, x + 24, y, 5, p.dark);
      }
    }
  },
  dessert(c, p) {
    shadow(c, 192, 300, 130);
    ellipse(c, 192, 290, 134, 30, WHITE);
    polygon(c, [[96, 270], [288, 270], [288, 176], [96, 216]], p.light);
    polygon(c, [[96, 248], [288, 248], [288, 226], [96, 244]], p.accent);
    polygon(c, [[96, 270], [288, 270], [288, 256], [96, 258]], CRUST);
    polygon(c, [[96, 216], [288, 176], [288, 164], [96, 204]], p.dark);
    circle(c, 250, 152, 18, RED);
    line(c, 250, 136, 258, 122, 4, GREEN);
  },
  pastry(c, p) {
    shadow(c, 192, 292, 130);
    for (let i = 0; i < 7; i += 1) {
      const a = Math.PI * (0.15 + (i / 6) * 0.7);
      const x = 192 - Math.cos(a) * 100;
      const y = 280 - Math.sin(a) * 90;
      const size = i === 3 ? 46 : i === 0 || i === 6 ? 26 : 38;
      ellipse(c, x, y, size, size * 0.8, i % 2 === 0 ? BREAD : CRUST, a);
    }
    ellipse(c, 192, 196, 30, 22, mix(BREAD, p.accent, 0.3));
    for (let i = 0; i < 5; i += 1) circle(c, 150 + p.random() * 84, 180 + p.random() * 40, 4, p.dark);
  },
  snack(c, p) {
    shadow(c, 192, 316, 96);
    for (let i = 0; i < 9; i += 1) {
      const x = 136 + i * 13;
      const lean = (i - 4) * 4;
      line(c, x, 210, x + lean, 110 + p.random() * 30, 14, i % 2 ? BREAD : mix(BREAD, WHITE, 0.2));
    }
    polygon(c, [[124, 190], [260, 190], [244, 312], [140, 312]], p.accent);
    polygon(c, [[124, 190], [260, 190], [256, 214], [128, 214]], p.dark);
    circle(c, 192, 262, 22, mix(p.accent, WHITE, 0.4));
  },
  meal(c, p) {
    shadow(c, 192, 300, 140);
    ellipse(c, 192, 290, 142, 30, WHITE);
    polygon(c, [[86, 260], [300, 260], [190, 118]], BREAD);
    polygon(c, [[96, 246], [290, 246], [298, 258], [88, 258]], GREEN);
    polygon(c, [[100, 232], [286, 232], [292, 246], [94, 246]], p.accent);
    polygon(c, [[104, 222], [282, 222], [286, 232], [100, 232]], mix(p.accent, WHITE, 0.5));
    polygon(c, [[108, 222], [278, 222], [190, 128]], mix(BREAD, WHITE, 0.15));
    polygon(c, [[86, 270], [300, 270], [300, 258], [86, 258]], CRUST);
  },
  tea(c, p) {
    saucer(c, 298, 104);
    polygon(c, [[152, 140], [232, 140], [212, 212], [230, 288], [154, 288], [172, 212]], GLASS, 0.9);
    const tea = mix(p.accent, [170, 80, 20], 0.75);
    polygon(c, [[157, 158], [227, 158], [209, 212], [225, 282], [159, 282], [175, 212]], tea);
    ellipse(c, 192, 158, 35, 7, mix(tea, WHITE, 0.35));
    ellipse(c, 248, 128, 22, 10, GREEN, -0.6);
    line(c, 236, 142, 258, 116, 3, mix(GREEN, SHADOW, 0.3));
  },
  otherHot(c, p) {
    shadow(c, 192, 302, 100);
    ring(c, 266, 222, 32, 18, p.accent);
    rect(c, 112, 150, 266, 300, p.accent, 22);
    rect(c, 124, 170, 254, 190, mix(p.accent, WHITE, 0.35), 6);
    for (const [x, y, r] of [[150, 146, 24], [188, 134, 30], [226, 146, 24]] as const) circle(c, x, y, r, WHITE);
    for (let i = 0; i < 3; i += 1) {
      const x = 156 + i * 36;
      line(c, x, 96, x + 10, 72, 6, WHITE, 0.8);
      line(c, x + 10, 72, x, 48, 6, WHITE, 0.8);
    }
  },
  traditional(c, p) {
    shadow(c, 168, 310, 110);
    circle(c, 150, 226, 76, GLASS);
    rect(c, 124, 96, 176, 170, GLASS, 10);
    circle(c, 150, 236, 66, p.accent);
    rect(c, 118, 88, 182, 104, mix(GLASS, SHADOW, 0.15), 6);
    polygon(c, [[228, 196], [292, 196], [284, 304], [236, 304]], GLASS, 0.9);
    polygon(c, [[232, 214], [288, 214], [282, 298], [238, 298]], p.accent);
  },
  smoothie(c, p) {
    shadow(c, 192, 318, 80);
    polygon(c, [[130, 150], [254, 150], [236, 314], [148, 314]], p.accent);
    polygon(c, [[136, 150], [160, 150], [164, 314], [148, 314]], p.light, 0.5);
    ellipse(c, 192, 148, 72, 44, mix(GLASS, WHITE, 0.4), 0, 0.9);
    rect(c, 116, 140, 268, 158, mix(GLASS, SHADOW, 0.1), 8);
    line(c, 212, 30, 200, 140, 14, p.dark);
    circle(c, 170, 118, 16, p.light);
  },
  shake(c, p) {
    tallGlass(c, p, p.light, 150);
    polygon(c, [[134, 200], [250, 200], [248, 214], [136, 214]], p.accent);
    for (const [x, y, r] of [[152, 134, 28], [192, 118, 36], [232, 134, 28], [192, 86, 26]] as const) circle(c, x, y, r, WHITE);
    circle(c, 196, 58, 14, RED);
    line(c, 198, 46, 214, 28, 3, GREEN);
    straw(c, p.accent, 238);
  },
  mocktail(c, p) {
    shadow(c, 192, 318, 70);
    polygon(c, [[102, 112], [282, 112], [200, 212], [184, 212]], GLASS, 0.9);
    polygon(c, [[114, 122], [270, 122], [198, 206], [186, 206]], p.accent);
    rect(c, 186, 206, 198, 300, GLASS);
    ellipse(c, 192, 306, 60, 12, GLASS);
    circle(c, 270, 108, 30, [240, 214, 80]);
    circle(c, 270, 108, 24, [250, 236, 150]);
    ellipse(c, 150, 116, 20, 9, GREEN, -0.4);
    ellipse(c, 172, 104, 18, 8, GREEN, 0.5);
  },
  icedTea(c, p) {
    tallGlass(c, p, mix([190, 110, 40], p.accent, 0.45), 132);
    circle(c, 244, 104, 34, [240, 214, 80]);
    circle(c, 244, 104, 27, [250, 236, 150]);
    ellipse(c, 156, 104, 22, 10, GREEN, -0.5);
    straw(c, p.dark, 180);
  },
  packaged(c, p) {
    shadow(c, 192, 318, 120);
    rect(c, 104, 112, 176, 314, GLASS, 26);
    rect(c, 124, 70, 156, 118, GLASS, 8);
    rect(c, 120, 54, 160, 76, p.dark, 6);
    rect(c, 104, 190, 176, 250, p.accent);
    rect(c, 204, 150, 286, 314, p.accent, 12);
    ellipse(c, 245, 152, 41, 10, mix(p.accent, WHITE, 0.5));
    rect(c, 204, 206, 286, 262, p.light);
    ellipse(c, 245, 150, 14, 5, mix(p.accent, SHADOW, 0.4));
  },
  icecream(c, p) {
    shadow(c, 192, 330, 40);
    polygon(c, [[138, 190], [246, 190], [192, 334]], BREAD);
    for (let i = 0; i < 4; i += 1) {
      line(c, 146 + i * 24, 196, 176 + i * 10, 290, 3, CRUST);
      line(c, 238 - i * 24, 196, 208 - i * 10, 290, 3, CRUST);
    }
    circle(c, 192, 168, 58, p.accent);
    circle(c, 192, 108, 46, p.light);
    for (let i = 0; i < 8; i += 1) {
      line(c, 160 + p.random() * 64, 84 + p.random() * 50, 168 + p.random() * 64, 88 + p.random() * 50, 5, hsl(p.hue + i * 45, 0.7, 0.55));
    }
  },
  egyptianBreakfast(c, p) {
    shadow(c, 192, 306, 130);
    circle(c, 128, 170, 70, BREAD);
    circle(c, 128, 170, 58, mix(BREAD, WHITE, 0.2));
    polygon(c, [[110, 206], [290, 206], [262, 296], [138, 296]], [170, 96, 60]);
    ellipse(c, 200, 206, 90, 20, mix([120, 70, 40], p.accent, 0.25));
    for (let i = 0; i < 14; i += 1) ellipse(c, 130 + p.random() * 140, 196 + p.random() * 18, 8, 5, mix([150, 96, 52], p.accent, 0.2), p.random() * 3);
    ellipse(c, 214, 200, 18, 8, [210, 190, 60]);
    circle(c, 170, 200, 5, GREEN);
  },
  breakfast(c, p) {
    shadow(c, 192, 300, 144);
    ellipse(c, 192, 250, 146, 70, WHITE);
    ellipse(c, 192, 250, 122, 54, mix(WHITE, p.light, 0.35));
    for (const [x, y, r] of [[150, 236, 34], [176, 226, 30], [166, 258, 28]] as const) circle(c, x, y, r, WHITE);
    circle(c, 164, 240, 16, [246, 180, 40]);
    rect(c, 214, 204, 290, 266, BREAD, 12);
    rect(c, 222, 212, 282, 258, mix(BREAD, WHITE, 0.35), 8);
    circle(c, 236, 282, 10, RED);
    circle(c, 256, 286, 10, p.accent);
  },
  salad(c, p) {
    shadow(c, 192, 310, 130);
    for (let i = 0; i < 12; i += 1) {
      const a = p.random() * Math.PI * 2;
      ellipse(c, 192 + Math.cos(a) * 70 * p.random(), 190 + Math.sin(a) * 30 * p.random(), 40, 18, i % 3 ? GREEN : mix(GREEN, WHITE, 0.3), a);
    }
    for (let i = 0; i < 5; i += 1) circle(c, 130 + p.random() * 124, 180 + p.random() * 30, 12, i % 2 ? RED : p.accent);
    polygon(c, [[92, 206], [292, 206], [256, 300], [128, 300]], p.dark);
    ellipse(c, 192, 206, 100, 16, mix(p.dark, WHITE, 0.25));
  },
  mains(c, p) {
    shadow(c, 192, 308, 150);
    if (!p.slug.includes('pizza')) {
      ellipse(c, 192, 240, 150, 66, WHITE);
      ellipse(c, 192, 236, 120, 50, mix(WHITE, p.light, 0.3));
      for (let i = 0; i < 9; i += 1) {
        ring(c, 130 + p.random() * 124, 212 + p.random() * 40, 26 + p.random() * 20, 9, i % 2 ? [240, 214, 150] : [226, 196, 130]);
      }
      ellipse(c, 192, 226, 64, 24, mix(p.accent, RED, 0.4), 0, 0.85);
      for (let i = 0; i < 6; i += 1) ellipse(c, 150 + p.random() * 84, 200 + p.random() * 40, 8, 4, GREEN, p.random() * 3);
      return;
    }
    circle(c, 192, 214, 124, CRUST);
    circle(c, 192, 214, 108, mix(BREAD, [230, 90, 60], 0.45));
    circle(c, 192, 214, 100, mix([250, 220, 140], p.light, 0.3));
    for (let i = 0; i < 8; i += 1) {
      const a = (i * Math.PI) / 4 + 0.2;
      circle(c, 192 + Math.cos(a) * 62, 214 + Math.sin(a) * 62, 14, mix(RED, p.accent, 0.35));
    }
    for (let i = 0; i < 6; i += 1) ellipse(c, 150 + p.random() * 84, 170 + p.random() * 84, 10, 5, GREEN, p.random() * 3);
    for (let i = 0; i < 4; i += 1) {
      const a = (i * Math.PI) / 4;
      line(c, 192 - Math.cos(a) * 120, 214 - Math.sin(a) * 120, 192 + Math.cos(a) * 120, 214 + Math.sin(a) * 120, 3, CRUST, 0.6);
    }
  },
};

export function drawMotif(c: Canvas, category: MenuCategory, palette: Palette): void {
  motifs[category](c, palette);
}
