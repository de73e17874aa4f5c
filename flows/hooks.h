// Installs the flows' screens into the layers below that cannot draw: the
// print jobs' boxes and notices (print/prn_ui.h) and the error box of a
// failed catalogue read (catalog/cat_schema.h). The program calls it once at
// start-up, before the first flow; so does a test that drives those layers
// without the program.
#pragma once

void flows_install_hooks();
