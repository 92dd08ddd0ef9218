// placeholder until the file storages arrive
