#include "settings/OptionsCommands.h"

void OptionsCommands::Load1Click() {}
void OptionsCommands::Save2Click() {}
void OptionsCommands::Set1Click() {}
