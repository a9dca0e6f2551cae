#include "settings/DbCommands.h"

void DbCommands::ab3Click() {}
void DbCommands::ab1Click() {}
void DbCommands::All1Click() {}
void DbCommands::his1Click() {}
void DbCommands::All3Click() {}
void DbCommands::T1Click() {}
void DbCommands::ab2Click() {}
void DbCommands::All2Click() {}
