#pragma once
// The XML form of a data packet, written the way a ClientDataSet saves it in its dfXML format:
//
//   <?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>
//   <FIELD attrname=.. fieldtype=.. [hidden|readonly|required|linkfield="true"] [PROP=".."]/>...
//   </FIELDS><PARAMS [NAME=".."]/></METADATA><ROWDATA><ROW [RowState="n"] Field=".."/>...
//   </ROWDATA></DATAPACKET>
//
// all on one line, exactly two spaces after the declaration and no line break at the end. NULL
// values are left out of their ROW; booleans are TRUE/FALSE. In attribute values & " ' < > are
// written as entities and control characters as three-digit references (&#013;); 8-bit text is
// Windows-1252 and every character above 127 goes out as the decimal reference of its Unicode code
// point (&#233;), so the text is plain ASCII and any XML reader sees the right character.
#include <string>
#include <string_view>

#include "core/cds/CdsPacket.h"

namespace vantrel::cds {

// Every record is written (with its RowState when not 0). Raises EDBClient for a field whose
// values have no XML form here (blobs, wide strings, BCD).
std::string PacketToXml(const TCdsPacket& packet);

// Attribute-value escaping of Windows-1252 text.
std::string XmlEscapeAnsi(std::string_view ansi);

}  // namespace vantrel::cds
