#pragma once
// The Output Data command of vsdata: the vital-sign table of the loaded recording with the
// ticked signs.
#include <string>

#include "recording/vital_sign_table.hpp"
#include "shell/regions.hpp"

namespace vsexport {

// Asks for a file name, reads the recorder file, writes the table and releases what was read;
// a table that cannot be written is reported in the error box.
void OutputData(const shell::PointerEvent& event);
// Writes the table of the loaded timeline with the signs ticked now. Written when the whole table
// reached the file, and an existing file is replaced only then; OutOfMemory when there was no
// room to put the table together; WriteFailed when the file could not be made or written.
recording::TableResult WriteVitalSignTable(const std::string& fileName);
// The signs ticked in the list panel.
recording::VitalSignSet TickedSigns();

}  // namespace vsexport
