# The Windows package: see make windows.
