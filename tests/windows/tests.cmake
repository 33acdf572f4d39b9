# The Windows test programs: see the end of this file once they exist.
