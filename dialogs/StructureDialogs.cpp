#include "dialogs/StructureDialogs.h"

hiDialog::~hiDialog() = default;
mlDialog::~mlDialog() = default;
sdiDialog::~sdiDialog() = default;
tiiDialog::~tiiDialog() = default;
piiDialog::~piiDialog() = default;
fiiDialog::~fiiDialog() = default;
miiDialog::~miiDialog() = default;
