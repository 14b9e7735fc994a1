// The shared style sheet that both pages load: the fonts, the design tokens and the print rules.
import './fonts.css';
import './tokens.css';
import './receipt-print.css';
