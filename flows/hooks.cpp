// The flows' screens behind the lower layers' seams.
#include "flows/hooks.h"

#include "catalog/cat_schema.h"
#include "flows/cat_error.h"
#include "flows/prn_dialogs.h"

void flows_install_hooks() {
  prn_dialogs_install();
  cat_set_read_failed(cat_error_box);
}
