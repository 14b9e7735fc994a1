// The shared style sheet that both pages load: the fonts, the design tokens, the POS screens, the
// availability sheet, the lock screen and the print rules.
import './fonts.css';
import './tokens.css';
import './pos.css';
import './pos-notices.css';
import './pos-compact.css';
import './pos-availability.css';
import './lock-screen.css';
import './receipt-print.css';
