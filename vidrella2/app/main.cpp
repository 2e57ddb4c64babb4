// Vidrella: one program in four roles (main window, video manager, search manager, and the
// download-manager switch that ends at once), chosen by the first argument.
#include "vidrella2/app/startup.h"

int main(int argc, char** argv) { v2::MainProgramV2(argc, argv); }
