/*
 * Supplies the defaults for imagers without custom applications: managing them is refused, and the
 * dialog call returns -1 without showing anything.
 */
#include "protocols/ImagerSettingsAccessor.h"

ImagerSettingsAccessor::ImagerSettingsAccessor(Imager* imager) : mImager(imager) {}

ImagerSettingsAccessor::~ImagerSettingsAccessor() = default;

bool ImagerSettingsAccessor::canManageCustomApplications() const { return false; }

int ImagerSettingsAccessor::manageCustomApplications(QWidget*) { return -1; }
