# Prints the first sheet of an .xlsx file as JSON: per row its outline level and its cells as
# [type name, value] (null for an empty cell), and the merged ranges.
import json
import sys

import openpyxl

sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for r in range(1, sheet.max_row + 1):
    cells = []
    for c in range(1, sheet.max_column + 1):
        value = sheet.cell(r, c).value
        cells.append(None if value is None else [type(value).__name__, value])
    rows.append({"level": sheet.row_dimensions[r].outline_level, "cells": cells})
print(json.dumps({"rows": rows, "merged": sorted(str(m) for m in sheet.merged_cells.ranges)}))
