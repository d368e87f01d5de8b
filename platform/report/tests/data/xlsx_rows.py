# Prints the first sheet of an .xlsx file as JSON: per row its outline level and its cells as
# [type name, value, number format] (null for an empty cell; dates and times in ISO form), and the
# merged ranges.
import datetime
import json
import sys

import openpyxl

sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for r in range(1, sheet.max_row + 1):
    cells = []
    for c in range(1, sheet.max_column + 1):
        cell = sheet.cell(r, c)
        value = cell.value
        if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
            value = value.isoformat()
        cells.append(None if cell.value is None else [type(cell.value).__name__, value, cell.number_format])
    rows.append({"level": sheet.row_dimensions[r].outline_level, "cells": cells})
print(json.dumps({"rows": rows, "merged": sorted(str(m) for m in sheet.merged_cells.ranges)}))
