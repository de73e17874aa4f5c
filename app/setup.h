// The setup menus: printer model and label stock. They are built when
// entered and destroyed when left; every choice goes through prn_select,
// which saves korvil.ini and redraws the printer line at once.
#pragma once

// Runs the Setup Menu until "Return" (the main menu is hidden by the caller).
void setup_menu();
// Runs Printer Select until "Return".
void setup_printer_menu();
// Runs the label menu until "Return".
void setup_label_menu();
